import QtQuick
import Kiwa.Components

// An avatar as the chat screens draw it: Kiwa.Components' Avatar, framed (a costume as a composed
// octopus, a photo cropped round, a mascot or pair picture, or the person's first letter).
Avatar {
    framed: true
}
