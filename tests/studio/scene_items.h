#pragma once

#include <QQuickItem>

namespace tillow::test {

// The first item named so in the visual tree below `under`. Items that views create from a
// model (Repeater rows) are visual children only, so QObject::findChild does not reach them.
inline QQuickItem* sceneItem(QQuickItem* under, const QString& objectName) {
    if (!under)
        return nullptr;
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem* found = sceneItem(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace tillow::test
