pragma Singleton
import QtQuick

// The studio's palette: colours and type. Sizes are logical pixels. (Named Theme because
// QtQuick has a type called Palette of its own, which would shadow it.)
QtObject {
    // Named colours.
    readonly property color paper: "#FAF8F3"
    readonly property color plum: "#564661"
    readonly property color muted: "#8A8289"

    // Colours used in one place each, named after that place.
    readonly property color sidebar: "#F0EDE7"
    readonly property color statusOnline: "#9BAD8E"
    readonly property color statusOther: "#C7A274"
    readonly property color wordmarkHeart: "#B5A1BE"
    readonly property color cardSparkles: "#B19DC0"
    readonly property color selectedCard: "#EDE6F1"
    readonly property color stage: "#EEE8DE"
    readonly property color white: "#FFFFFF"
    readonly property color black: "#000000"

    // Keyboard focus: the ring around the focused control, and the highlighted menu row.
    readonly property color focusRing: alpha(plum, 0.45)
    readonly property color menuHighlight: alpha(plum, 0.1)
    readonly property color menuPressed: alpha(plum, 0.16)

    // Font families of the four designs.
    readonly property string sans: "Inter"
    readonly property string rounded: "Quicksand"
    readonly property string serif: "Noto Serif"
    readonly property string mono: "JetBrains Mono"
    // The family name of the bundled Quicksand SemiBold face (as its file names it).
    readonly property string roundedSemibold: "Quicksand Light"

    // `c` at opacity `a`.
    function alpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, a)
    }

    // A font of `size` pixels; `weight` a Font weight (regular when left out), `family` one of
    // the four above (sans when left out), `spacing` letter spacing in pixels.
    function font(size, weight, family, spacing) {
        const w = weight === undefined ? Font.Normal : weight
        const f = family === undefined ? sans : family
        return Qt.font({
            family: f === rounded && w === Font.DemiBold ? roundedSemibold : f,
            pixelSize: size,
            weight: w,
            letterSpacing: spacing === undefined ? 0 : spacing
        })
    }
}
