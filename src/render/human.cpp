/*
 * Draws a human avatar from vector shapes in a fixed coordinate space whose middle is x = 200.
 * human() turns the avatar's text options into colours and measures, then paints the body, the
 * head and the arms, so later shapes cover earlier ones. The head is a lambda handed to
 * headLayer(); it calls hairShape() and headwear() at set points in its own back-to-front order.
 * Paths that do not depend on the avatar are static and built once, so an avatar or pose value
 * must not find its way into one of them.
 */
#include "render/avatar_renderer.h"
#include "render/painter.h"
#include "render/primitives.h"

#include <QPainter>
#include <QtMath>

#include <array>
#include <cmath>

namespace tillow {

namespace {

// One row of an option table: the option's exact text and its colour as hex digits.
struct Swatch {
    const char* value;
    const char* colour;
};

// Exact matches only; anything else ("None" included) takes the fallback.
QColor pick(const QString& value, std::initializer_list<Swatch> rows, const char* fallback) {
    // The comparison is case-sensitive and the first matching row wins.
    for (const Swatch& row : rows)
        if (value == QLatin1String(row.value))
            return rgb(row.colour);
    return rgb(fallback);
}

// The fallback repeats the "Medium" colour, so an unknown tone is drawn as Medium.
QColor skinColour(const QString& tone) {
    return pick(tone,
                {{"Very fair", "F8DFD0"},
                 {"Fair", "EDC6AA"},
                 {"Medium", "D9A379"},
                 {"Wheatish", "C38B5E"},
                 {"Brown", "965F3C"},
                 {"Dark", "583525"}},
                "D9A379");
}

// Unknown values look like "Black".
QColor hairColour(const QString& value) {
    return pick(value,
                {{"Black", "30282C"},
                 {"Brown", "594035"},
                 {"Blonde", "D8B05D"},
                 {"Red", "AF5E3C"},
                 {"Grey/white", "C6C3BF"},
                 {"Fun colors", "AA7BC6"}},
                "30282C");
}

// Unknown values look like "Dark brown".
QColor irisColour(const QString& value) {
    return pick(value,
                {{"Dark brown", "492F24"},
                 {"Brown", "87532E"},
                 {"Hazel", "A5944C"},
                 {"Green", "568C71"},
                 {"Blue", "558FBD"},
                 {"Grey", "8A929D"}},
                "492F24");
}

// Full shoulder width in drawing units, which human() halves. "Slim" gives 78, so the shoulders
// run from 161 to 239; an unlisted build gets 92.
double torsoWidth(const QString& build) {
    if (build == QLatin1String("Slim"))
        return 78;
    if (build == QLatin1String("Athletic"))
        return 105;
    if (build == QLatin1String("Heavy"))
        return 122;
    return 92;
}

// The last character of the id as a digit, 0 when it is none.
int outfitIndex(const QString& id) {
    if (id.isEmpty())
        return 0;
    // The range check admits ASCII digits only, so the result stays within 0 to 9. An id ending in
    // 7 gives 7.
    const QChar last = id.back();
    return (last >= u'0' && last <= u'9') ? last.unicode() - u'0' : 0;
}

// QPainter::rotate() takes degrees, while the pose holds radians.
void rotateRadians(QPainter& g, double radians) {
    g.rotate(qRadiansToDegrees(radians));
}

} // namespace

void AvatarRenderer::human(const Avatar& avatar, Painter& p, const Pose& pose, double) {
    QPainter& g = p.c;
    const QColor skin = skinColour(avatar[QStringLiteral("skinTone")]);
    const QColor hair = hairColour(avatar[QStringLiteral("hairColor")]);
    const QColor iris = irisColour(avatar[QStringLiteral("eyeColor")]);
    const double hw = torsoWidth(avatar[QStringLiteral("bodyBuild")]) / 2;
    const QString faceShape = avatar[QStringLiteral("faceShape")];
    const double face = faceShape == QLatin1String("Round")   ? 146
                        : faceShape == QLatin1String("Heart") ? 130
                                                              : 138;
    // The smaller y lifts the chin by 6 units, which makes the square face shorter.
    const double chin = faceShape == QLatin1String("Square") ? 224 : 230;

    static const std::array<const char*, 6> outfits{"B39BCB", "95A17D", "EBA98C",
                                                    "B2AACD", "A9B8A5", "E4BF72"};
    const int n = outfitIndex(avatar.character);
    // There are six colours for ten possible digits, so 5 to 9 share the last one. Without the
    // cap, an id ending in 8 would read past the array. The trousers below test the uncapped
    // digit.
    const QColor outfit = rgb(outfits[std::min(n, 5)]);
    const QColor trousers = rgb(n == 2 ? "879FBB" : "E7D7BA");

    const QString headwear = avatar[QStringLiteral("headwear")];
    // These two hide the hair altogether; other headwear is painted over it.
    const bool covered = headwear == QLatin1String("Hijab") || headwear == QLatin1String("Turban");
    const QString hairStyle = avatar[QStringLiteral("hairStyle")];
    // Only the start of the style name counts, so the rest of it can still choose curls or waves
    // in hairShape().
    const bool longHair =
        hairStyle.startsWith(QLatin1String("Long")) || hairStyle.startsWith(QLatin1String("Tied"));
    const QString facialHair = avatar[QStringLiteral("facialHair")];
    const QString ageLook = avatar[QStringLiteral("ageLook")];
    const QString eyewear = avatar[QStringLiteral("eyewear")];
    const QString earrings = avatar[QStringLiteral("earrings")];

    // Legs, back hair, torso and the blanket only move with the body: a layer.
    const bool wrapped = pose.prop == QLatin1String("blanket");
    // The second argument changes with the blanket, the one thing in this part that follows the
    // pose. The lambda's own p hides the outer one, so the shapes go to whichever painter it is
    // given.
    p.layer("human body", wrapped ? "blanket" : "", [&](Painter& p) {
        // Legs and shoes.
        static const QColor shoe = rgb("F5EEE3");
        static const QColor sole = rgb("C7BFB2");
        const QColor crease = mix(trousers, p.ink, 0.16);
        // Multiplying offsets by d mirrors the leg about x = 200. With the default width hw is 46,
        // so the outer hips sit at 157 and 243.
        for (const double d : {-1.0, 1.0}) {
            p.material(path([&](QPainterPath& b) {
                           m(b, 200 + 4 * d, 319);
                           l(b, 200 + (hw - 3) * d, 318);
                           l(b, 200 + 48 * d, 390);
                           q(b, 200 + 29 * d, 404, 200 + 12 * d, 391);
                           close(b);
                       }),
                       trousers, true);
            p.line(path([&](QPainterPath& b) {
                       m(b, 200 + 32 * d, 339);
                       l(b, 200 + 35 * d, 381);
                   }),
                   crease, 1.5);
            // The shoes are shifted copies, not mirror images: each reaches 25 units left of sx
            // and 28 right of it.
            const double sx = 200 + 30 * d;
            p.material(rounded(sx - 25, 387, 53, 29, 12), shoe, true);
            p.line(path([&](QPainterPath& b) {
                       m(b, sx - 19, 407);
                       q(b, sx, 414, sx + 23, 407);
                   }),
                   sole, 1.2);
            p.line(path([&](QPainterPath& b) {
                       m(b, sx - 7, 394);
                       l(b, sx + 8, 395);
                   }),
                   Qt::white, 2);
            p.line(path([&](QPainterPath& b) {
                       m(b, sx - 7, 399);
                       l(b, sx + 8, 400);
                   }),
                   Qt::white, 2);
        }

        const double x0 = 200 - hw;
        const double x1 = 200 + hw;
        // Back hair goes down before the torso and neck so that they cover its middle. Being part
        // of the body, it stays still when the head tilts.
        if (longHair && !covered)
            p.material(rounded(112, 97, 176, 162, 68), hair, true);
        // The hem is 6 units wider than the shoulders on each side: 154 to 246 at the top becomes
        // 148 to 252 at the default width.
        p.material(path([&](QPainterPath& b) {
                       m(b, x0, 245);
                       q(b, 200, 225, x1, 245);
                       l(b, x1 + 6, 317);
                       q(b, 200, 338, x0 - 6, 317);
                       close(b);
                   }),
                   outfit, true);
        // The neck overlaps the torso's top edge, and the collar line drawn next crosses its lower
        // end.
        p.material(oval(184, 216, 32, 28), skin, true);
        static const QPainterPath collar = path([](QPainterPath& b) {
            m(b, 178, 240);
            q(b, 200, 256, 222, 240);
        });
        p.line(collar, mix(outfit, p.ink, 0.2), 3);
        p.line(path([&](QPainterPath& b) {
                   m(b, x0 + 4, 315);
                   q(b, 200, 329, x1 - 4, 315);
               }),
               mix(outfit, Qt::white, 0.25), 3);

        // Last in this part, so that it lies over the legs and torso.
        if (wrapped)
            blanket(p);
    });

    // Paired with the restore() after the head, which keeps the tilt and scaling away from the
    // arms.
    g.save();
    // Moving the origin to (200, 228), turning and moving back makes the base of the neck the
    // pivot. Without the two translations the head would swing about the coordinate origin.
    g.translate(200, 228);
    rotateRadians(g, pose.head);
    g.translate(-200, -228);
    // Enlarges the head by 4.5% about (200, 170), inside the rotation. The left ear's edge at x =
    // 119 is 81 units from the middle and moves to about 115.4.
    if (ageLook == QLatin1String("Young")) {
        g.translate(200, 170);
        g.scale(1.045, 1.045);
        g.translate(-200, -170);
    }

    // A head that holds still (a held gesture) comes from a layer.
    auto head = [&](Painter& p, double eyes) {
        // The back of the cloth has to precede the ears and face; headwear() adds the front part
        // at the end.
        if (headwear == QLatin1String("Hijab")) {
            static const QPainterPath drape = path([](QPainterPath& b) {
                m(b, 110, 231);
                c(b, 100, 73, 134, 62, 200, 63);
                c(b, 266, 62, 300, 73, 290, 231);
                q(b, 260, 281, 200, 267);
                q(b, 140, 281, 110, 231);
                close(b);
            });
            p.material(drape, rgb("BA9ABD"), true);
        }

        // Ears come before the face so that it hides their inner edges. The left ear spans 119 to
        // 146, and a face of the default width starts at 131.
        p.material(oval(119, 157, 27, 43), skin, true);
        p.material(oval(254, 157, 27, 43), skin, true);

        const double rx = 200 + face / 2;
        const double lx = 200 - face / 2;
        // The outline starts at the top of the forehead and runs clockwise. A round face, 146
        // wide, has its sides at 127 and 273 where the upper and lower curves meet at y = 178.
        p.material(path([&](QPainterPath& b) {
                       m(b, 200, 88);
                       c(b, rx, 84, rx + 6, 130, rx, 178);
                       c(b, rx, 215, 234, chin, 200, chin);
                       c(b, 166, chin, lx, 215, lx, 178);
                       c(b, lx - 6, 130, lx, 84, 200, 88);
                       close(b);
                   }),
                   skin, true);

        // Hair goes on before the eyes and brows because the fringe reaches down to y = 145 and
        // would otherwise cover the brows.
        if (!covered)
            hairShape(avatar, p, hair, longHair, 0);

        p.eye(170, 161, iris, eyes, true);
        p.eye(230, 161, iris, eyes, true);

        static const QPainterPath leftBrow = path([](QPainterPath& b) {
            m(b, 183, 137);
            q(b, 169, 130, 157, 138);
        });
        static const QPainterPath rightBrow = path([](QPainterPath& b) {
            m(b, 217, 137);
            q(b, 231, 130, 243, 138);
        });
        // Brows take the hair colour even for a bald or covered head.
        p.line(leftBrow, hair, 4);
        p.line(rightBrow, hair, 4);

        static const QPainterPath nose = path([](QPainterPath& b) {
            m(b, 199, 163);
            q(b, 193, 180, 200, 180);
            q(b, 209, 180, 206, 176);
        });
        p.material(nose, mix(skin, Qt::white, 0.08), false);

        p.blush(151, 187);
        p.blush(249, 187);

        // The beard is one solid shape with a skin-coloured oval laid on top to clear the area
        // around the mouth. This style also gets the mustache further down.
        if (facialHair == QLatin1String("Full beard")) {
            static const QPainterPath beard = path([](QPainterPath& b) {
                m(b, 137, 184);
                q(b, 151, 205, 174, 194);
                q(b, 200, 185, 226, 194);
                q(b, 249, 205, 263, 184);
                c(b, 261, 243, 139, 243, 137, 184);
                close(b);
            });
            p.material(beard, hair, true);
            p.material(oval(177, 187, 46, 28), skin, true);
        } else if (facialHair == QLatin1String("Stubble")) {
            // Each stroke on its own: the strokes are translucent and must not merge.
            static const std::array<QPainterPath, 44> stubble = [] {
                std::array<QPainterPath, 44> strokes;
                for (int i = 0; i < 44; ++i) {
                    // Multiplying by 17 and 7 and wrapping at 99 and 15 scatters the marks
                    // identically on every run, with no random source. For i = 6 that gives 3 and
                    // 12, a stroke from (154, 217) to (155, 219). As 17 and 99 share no factor, no
                    // two strokes start at the same x.
                    const int a = (17 * i) % 99;
                    const int bb = (7 * i) % 15;
                    strokes[i] = path([&](QPainterPath& b) {
                        m(b, 151 + a, 205 + bb);
                        l(b, 152 + a, 207 + bb);
                    });
                }
                return strokes;
            }();
            // A copy, so that the hair colour itself stays opaque.
            QColor stubbleColour = hair;
            stubbleColour.setAlphaF(0.5);
            for (const QPainterPath& stroke : stubble)
                p.line(stroke, stubbleColour, 0.8);
        }

        // The mouth goes over the beard or stubble but under the mustache.
        p.mouth(pose, true);

        if (facialHair == QLatin1String("Mustache") || facialHair == QLatin1String("Full beard")) {
            static const QPainterPath mustache = path([](QPainterPath& b) {
                m(b, 200, 186);
                c(b, 183, 176, 185, 193, 174, 191);
                q(b, 186, 203, 200, 191);
                q(b, 214, 203, 226, 191);
                c(b, 215, 193, 217, 176, 200, 186);
                close(b);
            });
            p.material(mustache, hair, true);
        }

        // Two forehead lines and a short crease outside each eye, drawn before the eyewear so that
        // rims can cross them.
        if (ageLook == QLatin1String("Senior")) {
            static const std::array<QPainterPath, 4> lines{
                path([](QPainterPath& b) {
                    m(b, 182, 118);
                    q(b, 200, 114, 218, 118);
                }),
                path([](QPainterPath& b) {
                    m(b, 182, 123);
                    q(b, 200, 119, 218, 123);
                }),
                path([](QPainterPath& b) {
                    m(b, 153, 164);
                    l(b, 145, 168);
                }),
                path([](QPainterPath& b) {
                    m(b, 247, 164);
                    l(b, 255, 168);
                }),
            };
            const QColor wrinkle = mix(skin, p.ink, 0.24);
            for (const QPainterPath& line : lines)
                p.line(line, wrinkle, 1);
        }

        // Any value other than exactly "None" gets rims, including an unknown one.
        if (eyewear != QLatin1String("None")) {
            static const QColor rim = rgb("D7B873");
            const bool dark = eyewear == QLatin1String("Sunglasses");
            for (const double cx : {170.0, 230.0}) {
                // Dark lenses cover the eyes already drawn; the translucent white stroke is a
                // glint on each lens.
                if (dark) {
                    p.material(oval(cx - 22, 140, 44, 43), rgb("34343F"), false);
                    p.line(path([&](QPainterPath& b) {
                               m(b, cx - 13, 151);
                               l(b, cx + 4, 146);
                           }),
                           rgb("FFFFFF", 0.35), 3);
                }
                p.line(oval(cx - 23, 138, 46, 46), rim, 2.7);
            }
            // Three separate strokes in one path, since each m() starts anew. The ends meet the
            // rims, whose radius is 23: the bridge joins 170 + 23 = 193 to 230 - 23 = 207, and the
            // side arms start at 147 and 253.
            static const QPainterPath frame = path([](QPainterPath& b) {
                m(b, 193, 157);
                q(b, 200, 153, 207, 157);
                m(b, 147, 154);
                l(b, 130, 149);
                m(b, 253, 154);
                l(b, 270, 149);
            });
            p.line(frame, rim, 2.5);
        }

        if (earrings != QLatin1String("None")) {
            static const QColor gold = rgb("E2B65B");
            // Any value besides "None" and "Hoops" falls to small round studs.
            const bool hoops = earrings == QLatin1String("Hoops");
            for (const double x : {132.0, 268.0}) {
                if (hoops)
                    p.line(oval(x - 5, 192, 10, 16), gold, 3);
                else
                    p.material(oval(x - 3, 191, 6, 6), gold, true);
            }
        }

        // The class name is needed because the local string headwear hides the method. It comes
        // last so that hats lie over the hair and the top of the face.
        AvatarRenderer::headwear(avatar, p, outfit);
    };
    // The two points are the eye centres that the lambda passes to p.eye(), so moving the eyes
    // means changing both places.
    p.headLayer(pose, {QPointF(170, 161), QPointF(230, 161)}, head);
    g.restore();

    // Arms are drawn after the restore, in the body's untilted coordinates, and so can pass in
    // front of the face.
    arms(avatar, p, pose, skin, outfit, true);
}

// Paints either a row of tufts or one smooth fringe, then adds a bun for tied styles. The head
// lambda calls it after the face and skips it when a hijab or turban covers the hair.
void AvatarRenderer::hairShape(const Avatar& avatar, Painter& p, const QColor& hair, bool longHair,
                               double) {
    const QString style = avatar[QStringLiteral("hairStyle")];
    if (style == QLatin1String("Bald"))
        return;
    const QColor shine = mix(hair, Qt::white, 0.16);
    // If a name holds both words, "curly" decides, giving the smaller tufts.
    const bool curly = style.contains(QLatin1String("curly"));
    if (curly || style.contains(QLatin1String("wavy"))) {
        const int n = longHair ? 22 : 12;
        const double a0 = longHair ? -0.72 : -0.18;
        const double spread = longHair ? 4.6 : 3.5;
        const double ry = longHair ? 77 : 67;
        const double r = curly ? 19 : 24;
        // Tufts sit on an elliptical arc around (200, 145), from left to right over the crown.
        // Dividing by n - 1 puts one on each end. Short hair runs from angle -0.18 to 3.32, about
        // (125, 157) to (275, 157); long hair starts lower, near y = 196.
        for (int i = 0; i < n; ++i) {
            const double theta = a0 + spread * i / (n - 1);
            const double x = 200 - 76 * std::cos(theta);
            const double y = 145 - ry * std::sin(theta);
            p.material(oval(x - r, y - r, 2 * r, 2 * r), hair, true);
            p.line(path([&](QPainterPath& b) {
                       m(b, x - 0.6 * r, y + 3);
                       c(b, x - 0.8 * r, y - 0.7 * r, x + 0.6 * r, y - 0.8 * r, x + 0.45 * r, y);
                   }),
                   shine, 2);
        }
    } else {
        // Long and short smooth styles share this fringe; the length comes from the back hair that
        // human() puts behind the torso.
        static const QPainterPath fringe = path([](QPainterPath& b) {
            m(b, 128, 145);
            c(b, 116, 78, 166, 66, 212, 77);
            c(b, 263, 67, 279, 109, 270, 143);
            c(b, 242, 137, 223, 120, 214, 103);
            c(b, 190, 134, 148, 113, 128, 145);
            close(b);
        });
        static const std::array<QPainterPath, 7> strands = [] {
            std::array<QPainterPath, 7> list;
            for (int k = 0; k < 7; ++k) {
                // Seven highlights start 16 units apart, from x = 144 to 240.
                const double x = 144 + 16 * k;
                list[k] = path([&](QPainterPath& b) {
                    m(b, x, 99);
                    q(b, x + 4, 80, x + 25, 87);
                });
            }
            return list;
        }();
        p.material(fringe, hair, true);
        for (const QPainterPath& strand : strands)
            p.line(strand, shine, 1.5);
    }
    // The bun at the upper right is added after either branch, so curly and wavy tied styles get
    // it too. The band goes last, over the place where bun and hair meet.
    if (style.startsWith(QLatin1String("Tied"))) {
        static const QPainterPath tie = path([](QPainterPath& b) {
            m(b, 256, 111);
            l(b, 274, 116);
        });
        p.material(oval(249, 70, 47, 48), hair, true);
        p.line(oval(252, 75, 36, 36), mix(hair, Qt::white, 0.15), 2);
        p.line(tie, p.lavender, 5);
    }
}

// Paints the front layer of the chosen headwear over the finished head. A value that matches no
// branch draws nothing.
void AvatarRenderer::headwear(const Avatar& avatar, Painter& p, const QColor& outfit) {
    const QString value = avatar[QStringLiteral("headwear")];
    if (value == QLatin1String("Hijab")) {
        // The outer edge goes over the crown and the inner edge returns along the forehead, which
        // leaves the face open. The cloth has the same colour as the drape in human(), so the two
        // read as one piece and need changing together.
        static const QPainterPath frame = path([](QPainterPath& b) {
            m(b, 122, 181);
            c(b, 101, 85, 148, 58, 200, 70);
            c(b, 255, 58, 299, 91, 278, 181);
            c(b, 271, 110, 238, 111, 200, 94);
            c(b, 165, 117, 133, 112, 122, 181);
            close(b);
        });
        static const QPainterPath folds = path([](QPainterPath& b) {
            m(b, 119, 202);
            q(b, 137, 258, 253, 258);
            m(b, 128, 218);
            q(b, 174, 266, 258, 250);
        });
        p.material(frame, rgb("BA9ABD"), true);
        p.line(folds, rgb("9C7FA5"), 2);
    } else if (value == QLatin1String("Turban")) {
        static const QPainterPath cloth = path([](QPainterPath& b) {
            m(b, 123, 131);
            c(b, 111, 53, 168, 55, 200, 62);
            c(b, 232, 55, 289, 53, 277, 131);
            q(b, 235, 126, 200, 112);
            q(b, 165, 126, 123, 131);
            close(b);
        });
        static const std::array<QPainterPath, 5> wraps = [] {
            std::array<QPainterPath, 5> list;
            // k steps from 73 to 113, moving each wrap down by 10. The first rises from (132, 100)
            // to (250, 71).
            for (int i = 0; i < 5; ++i) {
                const double k = 73 + 10 * i;
                list[i] = path([&](QPainterPath& b) {
                    m(b, 132, k + 27);
                    q(b, 195, k + 10, 250, k - 2);
                });
            }
            return list;
        }();
        // The cloth must precede the wraps, which are only lines on its surface.
        p.material(cloth, rgb("8F9CA8"), true);
        const QColor wrapColour = rgb("BBC4CC");
        for (const QPainterPath& wrap : wraps)
            p.line(wrap, wrapColour, 2);
    } else if (value == QLatin1String("Beanie")) {
        static const QPainterPath crown = path([](QPainterPath& b) {
            m(b, 126, 117);
            c(b, 120, 47, 280, 47, 274, 117);
            close(b);
        });
        // The band follows the crown to hide its straight lower edge at y = 117, and the bobble
        // sits on top. All three take the outfit's colour.
        p.material(crown, outfit, true);
        p.material(rounded(123, 109, 154, 26, 9), outfit, true);
        p.material(oval(186, 52, 28, 27), outfit, true);
    } else if (value == QLatin1String("Cap")) {
        static const QPainterPath crown = path([](QPainterPath& b) {
            m(b, 128, 116);
            c(b, 125, 55, 263, 53, 271, 117);
            close(b);
        });
        static const QPainterPath bill = path([](QPainterPath& b) {
            m(b, 149, 109);
            q(b, 235, 97, 286, 122);
            q(b, 261, 142, 196, 128);
            close(b);
        });
        p.material(crown, outfit, true);
        // A touch of ink sets the bill apart from the crown, which it overlaps towards the right.
        p.material(bill, mix(outfit, p.ink, 0.08), true);
    } else if (value == QLatin1String("Hat")) {
        // The order matters: the brim covers the crown's lower end, and the band, from y = 102 to
        // 115, then overlaps the brim's upper edge at 108.
        p.material(rounded(150, 62, 100, 68, 24), rgb("C8AA7D"), true);
        p.material(oval(111, 108, 178, 28), rgb("DCC29A"), true);
        p.material(rounded(150, 102, 100, 13, 3), rgb("9C7D70"), true);
    }
}

} // namespace tillow
