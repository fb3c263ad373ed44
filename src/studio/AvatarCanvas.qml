import QtQuick
import Tillowmere.Studio

// A character picture: avatar, gesture, start (seconds since 2001), reduced, animated. It takes
// the size its parent gives it; assistive technology sees an image with the character's label.
CharacterView {
    Accessible.role: Accessible.Graphic
    Accessible.name: accessibleLabel
    Accessible.ignored: !visible
}
