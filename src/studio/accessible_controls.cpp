/*
 * Gives assistive technology its own view of the Qt Quick buttons whose QML writes Accessible
 * properties. A factory installed once with QAccessible picks out those items and wraps each in an
 * interface that reads name, role and state from the live item whenever it is asked, keeping no
 * copy. Parent and child lookups share one test of what is exposed, so both skip the same ignored
 * items and the tree agrees in both directions. Actions travel the other way, from the screen
 * reader to the handlers written in QML.
 */
#include "studio/accessible_controls.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace tillow::studio {
namespace {

// What QML wrote as Accessible.<key> on the item, or an invalid value when it wrote nothing.
// Qt Quick 6.4 may give a control two attached objects (the control's own and the one its QML
// writes to), so the first one that holds a value answers.
QVariant attached(const QObject* item, const char* key) {
    QVariant found;
    for (const QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") != 0)
            continue;
        const QVariant value = child->property(key);
        // A later object replaces the value found so far only if it says more: true over false, or
        // text over no text. With names "" and "Send" the answer is "Send"; with "Send" and then
        // "Close" it stays "Send".
        if (!found.isValid() || (!found.toBool() && value.toBool()) ||
            (found.toString().isEmpty() && !value.toString().isEmpty()))
            found = value;
    }
    return found;
}
bool hasAttached(const QObject* item) {
    // The role is a property of the attached type itself, so it reads as valid even if QML wrote
    // nothing but a name. The test therefore asks whether an attached object exists.
    return attached(item, "role").isValid();
}
// Attached properties decide when there are some. Other items count as exposed when Qt can supply
// an interface for them.
bool exposed(QQuickItem* item) {
    if (hasAttached(item))
        return !attached(item, "ignored").toBool();
    return QAccessible::queryAccessibleInterface(item) != nullptr;
}

// The exposed items under `item`, an ignored item's own children in its place.
void exposedChildren(QQuickItem* item, QList<QQuickItem*>& found) {
    // An item that is not exposed is replaced in place by what its subtree exposes, at any depth,
    // so the children keep their order and none are lost behind a plain container.
    for (QQuickItem* child : item->childItems()) {
        if (exposed(child))
            found.append(child);
        else
            exposedChildren(child, found);
    }
}

// A control as Qt Quick's own interface shows it, but with its enabled state, and with the
// role a QML `screenReaderRole` property names in place of the control's own.
class AccessibleControl : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit AccessibleControl(QQuickItem* item)
        : QAccessibleObject(item) {}

    // The constructor accepts nothing but a QQuickItem, which makes the static cast valid.
    // object() turns null once the item is destroyed, so the methods here need an interface that
    // is still valid.
    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

    QWindow* window() const override { return item()->window(); }

    QAccessibleInterface* parent() const override {
        QQuickItem* content = item()->window() ? item()->window()->contentItem() : nullptr;
        QQuickItem* up = item()->parentItem();
        // Climbs past unexposed ancestors, the reverse of exposedChildren. Otherwise a control
        // could name a parent that does not list it as a child.
        while (up && up != content && !exposed(up))
            up = up->parentItem();
        if (!up)
            return nullptr;
        // The content item is the root of the window's items and is not reported itself; the
        // window's interface stands in for it.
        if (up == content || !up->parentItem())
            return QAccessible::queryAccessibleInterface(item()->window());
        return QAccessible::queryAccessibleInterface(up);
    }
    // Built afresh on each call, so an index from child() or indexOfChild() holds only until the
    // item tree changes.
    QList<QQuickItem*> children() const {
        QList<QQuickItem*> found;
        exposedChildren(item(), found);
        return found;
    }
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QQuickItem*> list = children();
        return index >= 0 && index < list.size()
                   ? QAccessible::queryAccessibleInterface(list[index])
                   : nullptr;
    }
    // An interface whose object is not a QQuickItem casts to null, which is not in the list, so
    // the answer is -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(children().indexOf(qobject_cast<QQuickItem*>(child->object()))) : -1;
    }
    // The point is in screen coordinates, as rect() is. The first child that contains it answers,
    // without a look at that child's own children.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QQuickItem* c : children()) {
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(c);
            if (i && i->rect().contains(x, y))
                return i;
        }
        return nullptr;
    }

    QRect rect() const override {
        if (!item()->window())
            return {};
        // Mapping the whole rectangle to the scene takes in the scaling of the item and its
        // ancestors. The window then only shifts the corner to its place on the screen.
        const QRectF scene =
            item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
        return QRect(item()->window()->mapToGlobal(scene.topLeft().toPoint()),
                     scene.size().toSize());
    }

    QAccessible::Role role() const override {
        const QVariant own = item()->property("screenReaderRole");
        // property() is invalid when the control declares no such property, so one that does wins
        // over the attached role even with a value of 0.
        if (own.isValid())
            return QAccessible::Role(own.toInt());
        const int written = attached(item(), "role").toInt();
        // A written role of 0 is NoRole, and the control is then reported as a button.
        return written ? QAccessible::Role(written) : QAccessible::Button;
    }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name: {
            const QString name = attached(item(), "name").toString();
            return name.isEmpty() ? item()->property("text").toString() : name;
        }
        case QAccessible::Description:
            return attached(item(), "description").toString();
        default:
            return {};
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const QQuickItem* i = item();
        // Invisible and offscreen exclude each other. An item without area or with zero opacity
        // counts as invisible; one that is shown but lies wholly outside the window is offscreen,
        // such as a control at y 650 in a window 600 high.
        if (!i->window() || !i->window()->isVisible() || !i->isVisible() ||
            qFuzzyIsNull(i->opacity()) || i->width() <= 0 || i->height() <= 0)
            state.invisible = true;
        else if (!QRectF(QPointF(0, 0), i->window()->size())
                      .intersects(i->mapRectToScene(i->boundingRect())))
            state.offscreen = true;
        // isEnabled also turns false when an ancestor is disabled, so a control in a disabled
        // group is reported correctly.
        state.disabled = !i->isEnabled();
        state.focusable = i->activeFocusOnTab();
        state.focused = i->hasActiveFocus();
        state.pressed = i->property("pressed").toBool();
        state.selectable = attached(i, "selectable").toBool();
        state.selected = attached(i, "selected").toBool();
        // The checked state is given for checkable controls alone, so a plain button is not read
        // out as something unchecked.
        if (i->property("checkable").toBool()) {
            state.checkable = true;
            state.checked = i->property("checked").toBool();
        }
        return state;
    }

    // Qt finds the actions through this call. The cast to the exact base matters: that base lies
    // at another address within the object, and a bare `this` as void* would point to the wrong
    // part.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (item()->property("checkable").toBool())
            names << toggleAction();
        names << pressAction();
        if (item()->activeFocusOnTab())
            names << setFocusAction();
        return names;
    }
    void doAction(const QString& name) override {
        // The controls handle Accessible.onPressAction and onToggleAction as a click, on the
        // attached object their QML writes the name to.
        if (name == pressAction() || name == toggleAction()) {
            // Starts with the first attached object and moves to a later one that has a name, so
            // if several have names the last is used. Invoking the signal by its name runs the QML
            // handler.
            QObject* written = nullptr;
            for (QObject* child : item()->children())
                if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0 &&
                    (!written || !child->property("name").toString().isEmpty()))
                    written = child;
            if (written)
                QMetaObject::invokeMethod(written,
                                          name == pressAction() ? "pressAction" : "toggleAction");
        } else if (name == setFocusAction()) {
            item()->forceActiveFocus(Qt::OtherFocusReason);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* controlAccessible(const QString& className, QObject* object) {
    // Qt calls the factory with the object's own class name and then with those of its bases, so
    // the various button types match here through their common base. Menu items share that base
    // and are left out. Null lets Qt go on looking.
    if (className != QLatin1String("QQuickAbstractButton") || object->inherits("QQuickMenuItem"))
        return nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    // Only the studio's own controls, which all carry Accessible properties; ignored ones stay
    // out of the tree.
    if (!item || !hasAttached(item) || attached(item, "ignored").toBool())
        return nullptr;
    return new AccessibleControl(item);
}

} // namespace

void installAccessibleControls() {
    // A local static is initialised once, even with several threads, so later calls install
    // nothing. The comma turns the void call into a value that can be stored.
    static const bool installed = (QAccessible::installFactory(controlAccessible), true);
    Q_UNUSED(installed);
}

} // namespace tillow::studio
