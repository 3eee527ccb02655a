#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Kiwa_FramePlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_LoginPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_MessagingPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_IslandPlugin)

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

QUICK_TEST_MAIN_WITH_SETUP(kiwa_frame, Setup)

#include "qml_test_main.moc"
