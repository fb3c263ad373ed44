#include "render/fonts.h"
#include "studio/accessible_controls.h"

#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>

void qml_register_types_Tillowmere_Studio();

// The module's plugin, written out so that the static module's types stay linked in.
class TillowmereStudioPlugin : public QQmlEngineExtensionPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlEngineExtensionInterface_iid)

public:
    explicit TillowmereStudioPlugin(QObject* parent = nullptr)
        : QQmlEngineExtensionPlugin(parent) {
        // Keeps the linker from dropping the type registrations of the static module.
        volatile auto registration = &qml_register_types_Tillowmere_Studio;
        Q_UNUSED(registration);
    }

    void initializeEngine(QQmlEngine* engine, const char* uri) override {
        Q_UNUSED(engine);
        Q_UNUSED(uri);
        // Theme names the bundled weights.
        tillow::loadBundledFonts();
        tillow::studio::installAccessibleControls();
    }
};

#include "studio_plugin.moc"
