/*
 * Exposes the feedback store, the thread view and the composer to QML as singletons named
 * FeedbackStore, FeedbackThread and FeedbackComposer, using QML_FOREIGN so the classes themselves
 * carry no QML registration. Each create hands QML the instance that provided returns for the
 * engine rather than constructing a new one, so QML and C++ share the same objects.
 */
#pragma once

// The feedback store, the thread on screen and the composer: singletons of Kiwa.Feedback.

#include "qml_instances.h"
#include "social/feedback/feedback_composer.h"
#include "social/feedback/feedback_store.h"
#include "social/feedback/feedback_thread.h"

#include <QtQml/qqml.h>

struct FeedbackStoreSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::social::FeedbackStore)
    QML_NAMED_ELEMENT(FeedbackStore)
    QML_SINGLETON
public:
    // The QQmlEngine argument is unused; the lookup goes through the JS engine.
    static kiwa::social::FeedbackStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::social::FeedbackStore>(engine);
    }
};

struct FeedbackThreadSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::social::FeedbackThreadView)
    QML_NAMED_ELEMENT(FeedbackThread)
    QML_SINGLETON
public:
    static kiwa::social::FeedbackThreadView* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::social::FeedbackThreadView>(engine);
    }
};

struct FeedbackComposerSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::social::FeedbackComposer)
    QML_NAMED_ELEMENT(FeedbackComposer)
    QML_SINGLETON
public:
    static kiwa::social::FeedbackComposer* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::social::FeedbackComposer>(engine);
    }
};
