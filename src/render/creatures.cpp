/*
 * Draws the animal characters in canvas coordinates, back to front, under the body transform that
 * drawFrame() has set. creature() turns the character's id into a Kind, which selects the colours
 * and the branches of the helpers. Parts that swing on their own clock (tail, wings, a bunny's
 * ears, the scarf's loose end) are drawn directly, while parts that move only with the body go
 * into layers. The head has its own tilt and goes through headLayer(), and the arms come last,
 * over everything else. Fixed outlines are function statics, built on first use and shared by
 * later frames.
 */
#include "render/avatar_renderer.h"
#include "render/painter.h"
#include "render/primitives.h"

#include <QPainter>
#include <QtMath>

#include <array>
#include <cmath>
#include <functional>

namespace tillow {

namespace {

// The order matters: coatOf() uses the value as an index, so a new kind needs a row at the same
// place in its table.
enum class Kind { Fox, Cat, Dragon, Bunny, Panda, Penguin, Other };

// The match is exact and case-sensitive. An unknown or empty id becomes Other, which is still
// drawn: a plain body and head without ears, tail or markings.
Kind kindOf(const QString& id) {
    if (id == QLatin1String("fox"))
        return Kind::Fox;
    if (id == QLatin1String("cat"))
        return Kind::Cat;
    if (id == QLatin1String("dragon"))
        return Kind::Dragon;
    if (id == QLatin1String("bunny"))
        return Kind::Bunny;
    if (id == QLatin1String("panda"))
        return Kind::Panda;
    if (id == QLatin1String("penguin"))
        return Kind::Penguin;
    return Kind::Other;
}

// The colours that differ by kind. body also covers the head, and the ears of most kinds; paws and
// sleeves are handed to arms() as its hand and sleeve colours.
struct Coat {
    QColor body;
    QColor paws;
    QColor sleeves;
    QColor feet;
};

// One row per Kind in enum order, with Other last. The cat's sleeves repeat the value of green(),
// which colours its sweater, and the panda's dark limbs repeat dark(), so such pairs should change
// together.
const Coat& coatOf(Kind kind) {
    static const std::array<Coat, 7> coats{{
        {rgb("ED933F"), rgb("ED933F"), rgb("ED933F"), rgb("77503B")},
        {rgb("615C59"), rgb("FFF0D9"), rgb("9AA97F"), rgb("FFF0D9")},
        {rgb("A3C694"), rgb("A3C694"), rgb("A3C694"), rgb("A3C694")},
        {rgb("F4E6D8"), rgb("F4E6D8"), rgb("F4E6D8"), rgb("F4E6D8")},
        {rgb("F3E9DC"), rgb("494044"), rgb("494044"), rgb("494044")},
        {rgb("88B0D3"), rgb("88B0D3"), rgb("88B0D3"), rgb("EEB349")},
        {rgb("ED933F"), rgb("ED933F"), rgb("ED933F"), rgb("ED933F")},
    }};
    return coats[static_cast<int>(kind)];
}

const QColor& cream() {
    static const QColor colour = rgb("FFF0D9");
    return colour;
}
const QColor& dark() {
    static const QColor colour = rgb("494044");
    return colour;
}
const QColor& green() {
    static const QColor colour = rgb("9AA97F");
    return colour;
}
const QColor& pink() {
    static const QColor colour = rgb("ECA8A5");
    return colour;
}

// QPainter::rotate() takes degrees, while the pose and the swings here are in radians. With y
// down, a positive angle turns clockwise.
void rotateRadians(QPainter& g, double radians) {
    g.rotate(qRadiansToDegrees(radians));
}

// Called before the body is drawn, so the body covers the tail's root. The last branch is the
// dragon's, the one other kind that creature() sends here.
void tail(Kind kind, Painter& p, const QColor& body, double t) {
    QPainter& g = p.c;
    g.save();
    // Moving to the pivot, turning and moving back swings the tail about (145, 335) while its
    // paths stay in canvas coordinates. The swing reaches 0.07 radians, about 4 degrees, to either
    // side.
    g.translate(145, 335);
    rotateRadians(g, 0.07 * std::sin(2 * t));
    g.translate(-145, -335);
    if (kind == Kind::Fox) {
        static const QPainterPath brush = path([](QPainterPath& b) {
            m(b, 155, 360);
            c(b, 54, 391, 42, 312, 70, 229);
            c(b, 103, 241, 89, 293, 140, 291);
            c(b, 191, 294, 189, 343, 155, 360);
            close(b);
        });
        // The short straight segments make the ragged edge where the cream fur meets the brush.
        // The path starts and ends at (70, 229), the brush's own point.
        static const QPainterPath tip = path([](QPainterPath& b) {
            m(b, 70, 229);
            c(b, 55, 258, 55, 285, 60, 299);
            l(b, 74, 285);
            l(b, 78, 309);
            l(b, 92, 287);
            l(b, 111, 304);
            c(b, 86, 279, 101, 243, 70, 229);
            close(b);
        });
        p.material(brush, body, true);
        p.material(tip, cream(), true);
    } else if (kind == Kind::Cat) {
        static const QPainterPath curve = path([](QPainterPath& b) {
            m(b, 151, 361);
            c(b, 92, 380, 67, 331, 85, 288);
        });
        // Starts exactly where the tail's curve ends, at (85, 288), and is stroked one unit wider,
        // 33 against 32, so the cream covers the end beneath it.
        static const QPainterPath tip = path([](QPainterPath& b) {
            m(b, 85, 288);
            q(b, 81, 278, 84, 270);
        });
        p.strokeBody(curve, 32, body);
        p.strokeBody(tip, 33, cream());
    } else {
        static const QPainterPath curve = path([](QPainterPath& b) {
            m(b, 160, 372);
            c(b, 64, 391, 67, 332, 67, 316);
            c(b, 91, 359, 126, 329, 148, 324);
            close(b);
        });
        p.material(curve, body, true);
        // The four spots step 17 across and 6 down, following the tail towards the body.
        p.material(oval(77, 331, 15, 18), p.lavender, true);
        p.material(oval(94, 337, 15, 18), p.lavender, true);
        p.material(oval(111, 343, 15, 18), p.lavender, true);
        p.material(oval(128, 349, 15, 18), p.lavender, true);
    }
    g.restore();
}

// One wing is described to the right of the centre line and drawn twice. Its inner end, 48 from
// the centre, lies under the body, which is drawn afterwards and hides the joint.
void wings(Painter& p, double t) {
    static const QPainterPath wing = path([](QPainterPath& b) {
        m(b, 48, 34);
        c(b, 65, -53, 111, -56, 133, -17);
        q(b, 109, -18, 110, 9);
        q(b, 83, -2, 81, 25);
        q(b, 62, 15, 48, 34);
        close(b);
    });
    // The second move starts a new subpath, so both veins are stroked in one call without a line
    // joining them.
    static const QPainterPath veins = path([](QPainterPath& b) {
        m(b, 48, 34);
        q(b, 88, -24, 110, -31);
        m(b, 81, 25);
        q(b, 86, -6, 110, -31);
    });
    static const QColor membrane = rgb("BDA4CE");
    static const QColor vein = rgb("8E83A3");
    QPainter& g = p.c;
    for (const double sx : {-1.0, 1.0}) {
        g.save();
        g.translate(200, 276);
        g.scale(sx, 1);
        // The turn comes after the mirroring scale, so it acts in each wing's own coordinates and
        // both rise and fall together. Before the scale, one would rise as the other fell.
        rotateRadians(g, 0.04 * std::sin(3 * t));
        p.material(wing, membrane, true);
        p.line(veins, vein, 2);
        g.restore();
    }
}

// Runs in the head's tilted coordinates and before the head shape, which covers the ears' roots. t
// matters to the bunny alone; the other ears are fixed, which lets them share the head's layer.
void ears(Kind kind, Painter& p, const QColor& body, double t) {
    QPainter& g = p.c;
    switch (kind) {
    case Kind::Bunny: {
        // The outward lean swings between 0.205 and 0.255 radians. Multiplying by side gives the
        // two ears opposite turns, so they open and close together.
        const double a = 0.23 + 0.025 * std::sin(1.6 * t);
        for (const double side : {-1.0, 1.0}) {
            g.save();
            g.translate(side < 0 ? 148 : 252, 133);
            rotateRadians(g, side * a);
            p.material(oval(-26, -107, 52, 122), body, true);
            p.material(oval(-14, -91, 28, 85), pink(), true);
            g.restore();
        }
        break;
    }
    case Kind::Fox:
    case Kind::Cat: {
        // x is measured from the centre line and y from the top of the canvas, so the loop below
        // shifts x alone before mirroring.
        static const QPainterPath outer = path([](QPainterPath& b) {
            m(b, 40, 125);
            c(b, 56, 74, 85, 46, 101, 47);
            c(b, 112, 74, 105, 126, 88, 151);
            close(b);
        });
        static const QPainterPath inner = path([](QPainterPath& b) {
            m(b, 62, 119);
            q(b, 79, 77, 92, 68);
            q(b, 101, 106, 87, 132);
            close(b);
        });
        const QColor& lining = kind == Kind::Fox ? cream() : pink();
        for (const double sx : {-1.0, 1.0}) {
            g.save();
            g.translate(200, 0);
            g.scale(sx, 1);
            p.material(outer, body, true);
            p.material(inner, lining, true);
            g.restore();
        }
        break;
    }
    case Kind::Panda:
        p.material(oval(105, 77, 59, 63), dark(), true);
        p.material(oval(236, 77, 59, 63), dark(), true);
        break;
    case Kind::Dragon: {
        static const QPainterPath leftFin = path([](QPainterPath& b) {
            m(b, 126, 146);
            q(b, 77, 151, 78, 113);
            q(b, 106, 107, 135, 127);
            close(b);
        });
        static const QPainterPath rightFin = path([](QPainterPath& b) {
            m(b, 274, 146);
            q(b, 323, 151, 322, 113);
            q(b, 294, 107, 265, 127);
            close(b);
        });
        static const QColor horn = rgb("D9BDD5");
        p.material(leftFin, body, true);
        p.material(rightFin, body, true);
        p.material(oval(127, 71, 27, 59), horn, true);
        p.material(oval(245, 71, 27, 59), horn, true);
        p.material(oval(173, 74, 22, 39), p.lavender, true);
        p.material(oval(192, 67, 22, 39), p.lavender, true);
        p.material(oval(211, 78, 22, 39), p.lavender, true);
        break;
    }
    case Kind::Penguin:
    case Kind::Other:
        break;
    }
}

// Goes over the bare head shape and under the eyes, blush and nose, so a panda's patches end up
// behind its eyes. Kinds without a case have a plain face.
void markings(Kind kind, Painter& p, const QColor& body) {
    QPainter& g = p.c;
    switch (kind) {
    case Kind::Fox: {
        static const QPainterPath mask = path([](QPainterPath& b) {
            m(b, 108, 180);
            q(b, 133, 189, 153, 181);
            q(b, 178, 167, 200, 195);
            q(b, 222, 167, 247, 181);
            q(b, 267, 189, 292, 180);
            l(b, 282, 202);
            l(b, 296, 202);
            c(b, 270, 243, 228, 253, 200, 250);
            c(b, 163, 254, 121, 233, 103, 202);
            l(b, 119, 203);
            close(b);
        });
        static const QPainterPath tuft = path([](QPainterPath& b) {
            m(b, 189, 104);
            q(b, 168, 75, 190, 85);
            q(b, 190, 72, 208, 100);
            close(b);
        });
        p.material(mask, cream(), true);
        p.material(tuft, body, true);
        break;
    }
    case Kind::Cat: {
        static const QPainterPath face = path([](QPainterPath& b) {
            m(b, 198, 111);
            c(b, 183, 140, 197, 157, 175, 174);
            c(b, 136, 180, 125, 203, 122, 224);
            q(b, 148, 252, 200, 251);
            q(b, 252, 252, 278, 224);
            c(b, 275, 203, 264, 180, 225, 174);
            c(b, 203, 157, 217, 140, 198, 111);
            close(b);
        });
        // Entries 0 to 2 are the left whiskers and 3 to 5 the right ones. Each pair mirrors about
        // x = 200, so its x values add up to 400: 137 + 263, 107 + 293, 81 + 319.
        static const std::array<QPainterPath, 6> whiskers = [] {
            std::array<QPainterPath, 6> list;
            const double rows[3][4] = {{204, 197, 198, 0}, {211, 208, 210, 0}, {218, 219, 222, 0}};
            for (int i = 0; i < 3; ++i) {
                list[i] = path([&](QPainterPath& b) {
                    m(b, 137, rows[i][0]);
                    q(b, 107, rows[i][1], 81, rows[i][2]);
                });
                list[i + 3] = path([&](QPainterPath& b) {
                    m(b, 263, rows[i][0]);
                    q(b, 293, rows[i][1], 319, rows[i][2]);
                });
            }
            return list;
        }();
        p.material(face, cream(), true);
        for (const QPainterPath& whisker : whiskers)
            p.line(whisker, cream(), 1.8);
        break;
    }
    case Kind::Penguin: {
        static const QPainterPath face = path([](QPainterPath& b) {
            m(b, 200, 149);
            c(b, 152, 104, 117, 144, 121, 193);
            c(b, 120, 234, 150, 253, 200, 252);
            c(b, 250, 253, 280, 234, 279, 193);
            c(b, 283, 144, 248, 104, 200, 149);
            close(b);
        });
        p.material(face, cream(), true);
        p.material(oval(186, 81, 17, 33), body, true);
        // The second head feather needs a pivot of its own, (207, 98), to lean to the right of the
        // upright one.
        g.save();
        g.translate(207, 98);
        rotateRadians(g, 0.6);
        p.material(oval(-7, -29, 19, 35), body, true);
        g.restore();
        break;
    }
    case Kind::Panda:
        for (const double side : {-1.0, 1.0}) {
            g.save();
            g.translate(side < 0 ? 157 : 243, 179);
            // The left patch turns clockwise and the right one the other way, so the tops lean
            // towards the nose and the lower ends slope outwards.
            rotateRadians(g, -0.4 * side);
            p.material(oval(-23, -31, 46, 61), dark(), true);
            g.restore();
        }
        break;
    default:
        break;
    }
}

// The pose's mouth reaches the fox, cat, dragon and Other through p.mouth(). The penguin returns
// early because its beak stands for both nose and mouth.
void noseAndMouth(Kind kind, Painter& p, const Pose& pose) {
    if (kind == Kind::Penguin) {
        static const QPainterPath beak = path([](QPainterPath& b) {
            m(b, 200, 193);
            c(b, 172, 191, 176, 215, 200, 216);
            c(b, 224, 215, 228, 191, 200, 193);
            close(b);
        });
        p.material(beak, rgb("F0B047"), true);
        return;
    }
    if (kind == Kind::Dragon) {
        static const QColor nostril = rgb("6B8D67");
        p.flat(oval(185, 197, 4, 3), nostril);
        p.flat(oval(211, 197, 4, 3), nostril);
        p.mouth(pose, false);
        return;
    }
    static const QPainterPath nose = path([](QPainterPath& b) {
        m(b, 190, 196);
        q(b, 200, 191, 210, 196);
        q(b, 210, 205, 200, 208);
        q(b, 190, 205, 190, 196);
        close(b);
    });
    static const QColor brown = rgb("523C32");
    const bool pinkNose = kind == Kind::Bunny || kind == Kind::Cat;
    p.material(nose, pinkNose ? pink() : brown, false);
    if (kind == Kind::Bunny || kind == Kind::Panda) {
        // A fixed little mouth: these two keep it whatever the gesture.
        static const QPainterPath mouth = path([](QPainterPath& b) {
            m(b, 200, 207);
            l(b, 200, 215);
            c(b, 192, 225, 184, 218, 187, 214);
            m(b, 200, 215);
            c(b, 208, 225, 216, 218, 213, 214);
        });
        p.line(mouth, p.ink, 2.4);
    } else {
        p.mouth(pose, false);
    }
}

// The scarf, then `rest` (what follows it and moves only with the body) in one layer with the
// wrap; `front` names the inputs of `rest`.
void scarf(Kind kind, Painter& p, double t, const QByteArray& front,
           const std::function<void(Painter&)>& rest) {
    QPainter& g = p.c;
    const QColor colour = kind == Kind::Penguin ? rgb("EFA98F") : p.lavender;
    // The loose end is described around its knot at the origin, which the translate below puts at
    // (258, 260), near the right end of the wrap.
    static const QPainterPath end = path([](QPainterPath& b) {
        m(b, -8, -7);
        c(b, 1, 3, 8, 31, 32, 42);
        l(b, 26, 54);
        c(b, -5, 46, -13, 13, -20, 2);
        close(b);
    });
    static const std::array<QPainterPath, 4> fringe = [] {
        std::array<QPainterPath, 4> list;
        for (int i = 0; i < 4; ++i) {
            // The threads hang at x = 15, 20, 25 and 30, with ends alternating between 53 and 57
            // for an uneven hem. They start at y = 44, inside the cloth, so no gap shows.
            const double x = 15 + 5 * i;
            list[i] = path([&](QPainterPath& b) {
                m(b, x, 44);
                l(b, x - 3, i % 2 == 0 ? 53 : 57);
            });
        }
        return list;
    }();
    static const QPainterPath wrap = path([](QPainterPath& b) {
        m(b, 131, 242);
        q(b, 200, 263, 269, 241);
        q(b, 280, 257, 266, 270);
        q(b, 200, 291, 132, 268);
        q(b, 121, 257, 131, 242);
        close(b);
    });
    static const QPainterPath highlight = path([](QPainterPath& b) {
        m(b, 138, 258);
        q(b, 198, 277, 260, 257);
    });
    // The loose end depends on t, so it stays outside the layer. It is also drawn before the wrap,
    // which then hides the knot.
    g.save();
    g.translate(258, 260);
    rotateRadians(g, 0.06 * std::sin(2.2 * t));
    p.material(end, colour, true);
    for (const QPainterPath& thread : fringe)
        p.strokeBody(thread, 4, colour);
    g.restore();
    // The wrap, the bow and the blanket only move with the body.
    p.layer("creature front", front, [&](Painter& p) {
        p.material(wrap, colour, true);
        p.line(highlight, mix(colour, Qt::white, 0.25), 2);
        rest(p);
    });
}

} // namespace

// The order of calls is the stacking order: tail and wings, body, head, scarf or bow, blanket,
// arms. Moving a call changes what covers what. pose supplies the head's tilt, the face, the prop
// and the arms, while t drives the swings.
void AvatarRenderer::creature(const Avatar& avatar, Painter& p, const Pose& pose, double t) {
    QPainter& g = p.c;
    const Kind kind = kindOf(avatar.character);
    const Coat& coat = coatOf(kind);
    const QColor& body = coat.body;

    if (kind == Kind::Fox || kind == Kind::Cat || kind == Kind::Dragon)
        tail(kind, p, body, t);
    if (kind == Kind::Dragon)
        wings(p, t);

    // Body, belly and feet only move with the body: a layer.
    p.layer("creature body", {}, [&](Painter& p) {
        // The layer is given neither the pose nor t as an input, so nothing inside it may depend
        // on them; a part that did could keep an outdated look.
        p.material(oval(137, 251, 126, 154), body, true);

        if (kind == Kind::Cat) {
            static const std::array<QPainterPath, 7> ribs = [] {
                std::array<QPainterPath, 7> list;
                for (int i = 0; i < 7; ++i) {
                    // The seven knit lines stand at x = 150 to 240 in steps of 15, inside the
                    // sweater, which spans 133 to 267.
                    const double x = 150 + 15 * i;
                    list[i] = path([&](QPainterPath& b) {
                        m(b, x, 268);
                        c(b, x - 9, 286, x + 9, 306, x, 331);
                    });
                }
                return list;
            }();
            // The sweater is 4 units wider than the body on either side, so no fur shows beside
            // it. It takes the place of the cream belly that the other kinds have.
            p.material(rounded(133, 246, 134, 104, 32), green(), true);
            const QColor rib = mix(green(), Qt::white, 0.25);
            for (const QPainterPath& line : ribs)
                p.line(line, rib, 3);
        } else {
            p.material(oval(162, 276, 76, 114), cream(), true);
        }

        if (kind == Kind::Dragon) {
            static const std::array<QPainterPath, 4> scales = [] {
                std::array<QPainterPath, 4> list;
                for (int i = 0; i < 4; ++i) {
                    // The rows lie at y = 300, 318, 336 and 354. The control point is 8 lower,
                    // which makes each row sag by 4 in the middle.
                    const double y = 300 + 18 * i;
                    list[i] = path([&](QPainterPath& b) {
                        m(b, 173, y);
                        q(b, 200, y + 8, 227, y);
                    });
                }
                return list;
            }();
            const QColor scale = rgb("D5C69F");
            for (const QPainterPath& line : scales)
                p.line(line, scale, 1.4);
        }

        // The feet come after the belly or sweater and overlap the lower edge of the body.
        p.material(oval(132, 368, 58, 49), coat.feet, true);
        p.material(oval(210, 368, 58, 49), coat.feet, true);
        if (kind == Kind::Panda) {
            for (const double cx : {160.0, 240.0}) {
                p.material(oval(cx - 12, 389, 24, 19), pink(), true);
                // The outer toe pads are raised by 0.15 * 13 = 1.95, so the three form a slight
                // arc above the large pad.
                for (const double offset : {-13.0, 0.0, 13.0})
                    p.material(oval(cx + offset - 4, 378 - 0.15 * std::abs(offset), 8, 10), pink(),
                               true);
            }
        } else if (kind != Kind::Penguin) {
            static const std::array<QPainterPath, 4> toes = [] {
                std::array<QPainterPath, 4> list;
                // Two toe lines for each foot: the first pair of x values is the left foot's, the
                // second the right's.
                const double xs[4] = {146, 160, 226, 240};
                for (int i = 0; i < 4; ++i)
                    list[i] = path([&](QPainterPath& b) {
                        m(b, xs[i], 399);
                        l(b, xs[i] - 1, 409);
                    });
                return list;
            }();
            // Mixed from the foot's own colour, so the lines suit light and dark feet alike.
            const QColor toe = mix(coat.feet, p.ink, 0.2);
            for (const QPainterPath& line : toes)
                p.line(line, toe, 1.1);
        }
    });

    // The head tilts by pose.head about the neck at (200, 229). The restore after headLayer() ends
    // the tilt, so the scarf, blanket and arms do not follow it.
    g.save();
    g.translate(200, 229);
    rotateRadians(g, pose.head);
    g.translate(-200, -229);
    // A head that holds still (a held gesture, a peek) comes from a layer; a bunny's ears turn on
    // their own, so they are drawn before it, outside the layer.
    const bool earsTurn = kind == Kind::Bunny;
    if (earsTurn)
        ears(kind, p, body, t);
    // eyes is handed in by headLayer() rather than read from the pose, so the eyes can be redrawn
    // for a blink while the rest of the head is held.
    auto head = [&](Painter& p, double eyes) {
        if (!earsTurn)
            ears(kind, p, body, t);
        static const QPainterPath head = path([](QPainterPath& b) {
            m(b, 200, 99);
            c(b, 261, 97, 296, 131, 297, 182);
            c(b, 302, 227, 263, 253, 200, 252);
            c(b, 137, 253, 98, 227, 103, 182);
            c(b, 104, 131, 139, 97, 200, 99);
            close(b);
        });
        p.material(head, body, true);
        markings(kind, p, body);
        static const QColor catIris = rgb("8A995B");
        static const QColor iris = rgb("69422F");
        const QColor& eyeColour = kind == Kind::Cat ? catIris : iris;
        p.eye(160, 178, eyeColour, eyes, false);
        p.eye(240, 178, eyeColour, eyes, false);
        p.blush(135, 211);
        p.blush(265, 211);
        noseAndMouth(kind, p, pose);
        static const QPainterPath brows = path([](QPainterPath& b) {
            m(b, 172, 145);
            q(b, 162, 138, 152, 145);
            m(b, 228, 145);
            q(b, 238, 138, 248, 145);
        });
        // Derived from the coat, so the brows stay visible on pale and dark heads without a colour
        // for each kind.
        p.line(brows, mix(body, p.ink, 0.5), 2.5);
    };
    // These points must equal the centres given to p.eye() above, since they tell headLayer()
    // where the eyes are.
    p.headLayer(pose, {QPointF(160, 178), QPointF(240, 178)}, head);
    g.restore();

    // The bow and the blanket only move with the body.
    const bool wrapped = pose.prop == QLatin1String("blanket");
    // Both branches below run this inside the "creature front" layer, so it may depend on the kind
    // and the blanket but not on t.
    auto rest = [&](Painter& p) {
        if (kind == Kind::Panda) {
            static const QPainterPath bow = path([](QPainterPath& b) {
                m(b, 198, 267);
                c(b, 154, 238, 163, 287, 198, 274);
                c(b, 237, 288, 245, 238, 202, 267);
                close(b);
            });
            p.material(bow, green(), true);
            p.material(oval(191, 260, 18, 21), green(), true);
        }
        if (wrapped)
            blanket(p);
    };
    // Tells the layer whether the blanket is in it, the one thing in rest that the pose decides.
    // Another part that depends on the pose would have to be named here too.
    const QByteArray front = wrapped ? "blanket" : "";
    // scarf() calls rest itself, inside the layer that holds its wrap, so rest must not be drawn
    // again for these kinds.
    if (kind == Kind::Fox || kind == Kind::Bunny || kind == Kind::Penguin)
        scarf(kind, p, t, front, rest);
    else
        p.layer("creature front", front, rest);

    // Last, so raised hands cover the face and a held cup stays in front of the blanket.
    arms(avatar, p, pose, coat.paws, coat.sleeves, false);
}

} // namespace tillow
