#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

// QUICK_TEST_MAIN_WITH_SETUP would also record this file's build folder, an absolute path that makes
// the file miss the compiler cache in every new checkout; ctest hands the QML files over with -input.
int main(int argc, char** argv) {
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "kiwa_frame", nullptr, &setup);
}

#include "interface_plugins.h"
#include "qml_test_main.moc"
