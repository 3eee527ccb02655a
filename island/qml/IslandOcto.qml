import QtQuick
import Kiwa.Components

// The island's agent: its avatar value drawn by Kiwa.Components' Avatar (a costume as a composed
// octopus, a mascot, a picture; the pink mascot otherwise). `framed` puts it on its plate; standing in
// a room it is bare.
Avatar {
    agent: true
    framed: true
}
