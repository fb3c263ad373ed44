#pragma once

// What the studio and the desktop show beside the library: the page, the notice, the two
// previews (the own character's and the performing friend's), the display settings and the
// relay's state as the user sees it. Each setter announces a real change only.
#include "model/basics.h"
#include "model/gesture.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace tillow {

class ViewState : public QObject {
    Q_OBJECT
public:
    enum class Page { Studio, Circle, Moments, Settings };
    Q_ENUM(Page)
    // The relay as the studio's header shows it: before the first pass, after a pass that
    // reached it, after one that did not.
    enum class Connection { Connecting, Online, Offline };
    Q_ENUM(Connection)

    explicit ViewState(Date start, QObject* parent = nullptr);

    // The page's own name ("Studio", "Circle"…); absent for a text that names none.
    static QString pageName(Page page);
    static std::optional<Page> pageNamed(const QString& name);

    Page page() const { return page_; }
    void setPage(Page page);
    QString notice() const { return notice_; }
    void setNotice(const QString& notice);
    Gesture previewGesture() const { return previewGesture_; }
    void setPreviewGesture(Gesture gesture);
    Date previewStart() const { return previewStart_; }
    void setPreviewStart(Date start);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    bool companionVisible() const { return companionVisible_; }
    void setCompanionVisible(bool visible);
    Gesture friendGesture() const { return friendGesture_; }
    void setFriendGesture(Gesture gesture);
    Date friendStart() const { return friendStart_; }
    void setFriendStart(Date start);
    std::optional<QUuid> friendPerformerID() const { return friendPerformerID_; }
    void setFriendPerformerID(std::optional<QUuid> id);
    Connection connection() const { return connection_; }
    // Its words: "Connecting…", "Online", "Offline · retrying".
    QString connectionStatus() const;
    void setConnection(Connection connection);
    bool remoteReady() const { return remoteReady_; }
    void setRemoteReady(bool ready);
    bool sending() const { return sending_; }
    void setSending(bool sending);
    bool connecting() const { return connecting_; }
    void setConnecting(bool connecting);

signals:
    void pageChanged();
    void noticeChanged();
    void previewGestureChanged();
    void previewStartChanged();
    void reduceMotionChanged();
    void companionVisibleChanged();
    void friendGestureChanged();
    void friendStartChanged();
    void friendPerformerIDChanged();
    void connectionStatusChanged();
    void remoteReadyChanged();
    void sendingChanged();
    void connectingChanged();

private:
    Page page_ = Page::Studio;
    QString notice_;
    Gesture previewGesture_ = Gesture::idle;
    Date previewStart_;
    bool reduceMotion_ = false;
    bool companionVisible_ = true;
    Gesture friendGesture_ = Gesture::idle;
    Date friendStart_;
    std::optional<QUuid> friendPerformerID_;
    Connection connection_ = Connection::Connecting;
    bool remoteReady_ = false;
    bool sending_ = false;
    bool connecting_ = false;
};

} // namespace tillow
