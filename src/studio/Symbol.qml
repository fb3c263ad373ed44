import QtQuick
import Tillowmere.Studio

// A named symbol in a colour, `size` pixels square (the point size of the text it stands with),
// drawn sharp at the window's device pixel ratio.
Image {
    id: symbol

    property string name
    property color color: Theme.plum
    property real size: 13

    width: size
    height: size
    sourceSize: Qt.size(Math.ceil(size), Math.ceil(size))
    source: SymbolSource.url(name, color)
    fillMode: Image.PreserveAspectFit
    smooth: true
    cache: true
    Accessible.ignored: true
}
