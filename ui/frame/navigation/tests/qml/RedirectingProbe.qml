import QtQuick

// A screen that moves the navigation on while the stack is still building it, as the route guard
// does when a screen's first load changes what it decides: the stack becomes the home with
// "/settings/about" above it.
Rectangle {
    objectName: "redirectingProbe"
    color: "#FFFFFF"
    Component.onCompleted: {
        testRouter.resetTo("/")
        testRouter.push("/settings/about")
    }
}
