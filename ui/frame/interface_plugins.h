#pragma once

// The QML modules of the interface, linked statically: the executable and the tests that load the
// whole interface import them from here, so a new feature's module is named once.

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Kiwa_FramePlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_LoginPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_MessagingPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_IslandPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_SocialPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_FeedbackPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_EconomyPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_ToolsPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_ManagePlugin)
