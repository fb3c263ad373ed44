// The statically linked studio module, once for the whole test program.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TillowmereStudioPlugin)
