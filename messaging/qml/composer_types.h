#pragma once

// The composer's controller as a QML type of Kiwa.Messaging (each chat screen's controller has one),
// with the pictures and the recorder it hands out.

#include "messaging/composer/composer_controller.h"

#include <QtQml/qqml.h>

struct ComposerControllerForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::ComposerController)
    QML_NAMED_ELEMENT(ChatComposerController)
    QML_UNCREATABLE("owned by its chat screen's controller")
};

struct ComposerImagesForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::ComposerImages)
    QML_ANONYMOUS
};

struct VoiceRecorderForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::VoiceRecorder)
    QML_ANONYMOUS
};
