#pragma once

#include "model/json.h"
#include "model/records.h"
#include "shell/delegate.h"
#include "shell/motion_setting.h"
#include "shell/scheduler.h"
#include "shell/screens.h"
#include "store/store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace tillow::test {

// A clock that moves only when told; delayed work runs in time order as time passes it.
class FakeScheduler final : public Scheduler {
public:
    Date current{800000000};

    Date now() const override { return current; }
    void after(double seconds, QObject* guard, std::function<void()> work) override {
        pending_.emplace(current.adding(seconds), Step{QPointer<QObject>(guard), std::move(work)});
    }
    // Moves the clock `seconds` ahead, running every step that falls due on the way.
    void advance(double seconds) {
        const Date end = current.adding(seconds);
        // Steps due "at" the end, reached by another sum of the same steps, run too.
        while (!pending_.empty() &&
               pending_.begin()->first.sinceReference <= end.sinceReference + 1e-6) {
            auto step = pending_.extract(pending_.begin());
            current = std::max(current, step.key());
            if (step.mapped().guard)
                step.mapped().work();
        }
        current = end;
    }
    size_t waiting() const { return pending_.size(); }

private:
    struct Step {
        QPointer<QObject> guard;
        std::function<void()> work;
    };
    std::multimap<Date, Step> pending_;
};

// One screen of the given available area (Qt coordinates), or none.
class FakeScreens final : public Screens {
public:
    std::optional<QRect> area = QRect(0, 0, 1600, 1000);
    double bottom = 1000;

    std::optional<QRect> availableGeometry(const QWidget&) const override { return area; }
    std::optional<double> primaryBottom() const override {
        return area ? std::optional(bottom) : std::nullopt;
    }
};

class FakeMotion final : public MotionSetting {
public:
    bool value = false;
    bool reduced() const override { return value; }
    void set(bool reduced) {
        value = reduced;
        emit changed();
    }
};

// Dates reached by different sums of the same steps differ in their last bits.
#define EXPECT_SAME_TIME(a, b) EXPECT_NEAR((a).sinceReference, (b).sinceReference, 1e-6)

inline Moment momentFrom(const Profile& from, const Profile& to, double date, Gesture gesture,
                         const QString& text) {
    Moment moment;
    moment.id = newUuid();
    moment.sender = from.id;
    moment.recipient = to.id;
    moment.gesture = gesture;
    moment.text = text;
    moment.date = Date{date};
    return moment;
}

// A local library of Ada (active) connected to Bo and Cy, a delegate over it with a fake clock,
// screen and system setting, and user defaults in a temporary folder.
class DesktopTest : public ::testing::Test {
protected:
    QTemporaryDir dir = makeTempDir();
    QString path = dir.path() + "/library.json";
    Profile ada{QStringLiteral("Ada"), Avatar::preset(QStringLiteral("fox"))};
    Profile bo{QStringLiteral("Bo"), Avatar::preset(QStringLiteral("cat"))};
    Profile cy{QStringLiteral("Cy"), Avatar::preset(QStringLiteral("bunny"))};
    FakeScheduler clock;
    FakeScreens screens;
    FakeMotion motion;
    std::unique_ptr<Delegate> delegate;

    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path() + "/config");
        shellSettings().clear();
        ada.connections = {bo.id, cy.id};
        bo.connections = {ada.id};
        cy.connections = {ada.id};
    }

    // The library with `moments` (and anything `edit` changes), then a delegate with its
    // panels and store callbacks, not yet synchronised.
    Delegate& open(const QList<Moment>& moments = {},
                   const std::function<void(Archive&)>& edit = {}) {
        Archive library;
        library.profiles = {ada, bo, cy};
        library.active = ada.id;
        library.selected = bo.id;
        library.moments = moments;
        if (edit)
            edit(library);
        delegate.reset(); // its store's last save lands before the file is written again
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(encodeLibrary(library));
        out.close();
        delegate =
            std::make_unique<Delegate>(std::make_unique<Store>(path), clock, screens, motion);
        delegate->createPanels();
        delegate->connectStore();
        return *delegate;
    }

    Store& store() { return delegate->store(); }
    CompanionPanel& panel(DesktopLane lane) { return *delegate->panel(lane); }
    CompanionView& view(DesktopLane lane) { return panel(lane).view(); }
    std::optional<DesktopActor> actor(DesktopLane lane) { return delegate->stage().actor(lane); }
    QList<QUuid> deliveredOnDisk() const {
        delegate->store().flush();
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        const auto archive = decodeLibrary(in.readAll());
        return archive && archive->delivered ? *archive->delivered : QList<QUuid>{};
    }
};

} // namespace tillow::test
