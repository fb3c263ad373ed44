/*
 * Draws the sleeves, hands and cup shared by people and creatures, and the blanket laid over a
 * body. arms() takes hand and elbow points from the pose, curves a sleeve to each hand, then moves
 * the origin to that hand and picks a shape for it. All of this sits in one lambda, run either
 * through a layer or straight on the painter. Neither method applies the bob or lean: drawFrame()
 * has already put them into the transform.
 */
#include "render/avatar_renderer.h"

#include <array>
#include <cmath>
#include <initializer_list>

namespace tillow {

namespace {

// Strokes each {x0, y0, x1, y1} separately in the painter's current coordinates, so arms() calls
// it after moving the origin to the hand.
void fingerLines(Painter& p, const QColor& colour, double width,
                 std::initializer_list<std::array<double, 4>> lines) {
    for (const auto& s : lines)
        p.line(path([&](QPainterPath& a) {
                   m(a, s[0], s[1]);
                   l(a, s[2], s[3]);
               }),
               colour, width);
}

} // namespace

// The hand and sleeve colours are not among the layer's inputs. For creatures they follow from the
// character, which drawFrame() puts into p.layerKey; a colour that varied with the pose would have
// to join the inputs.
void AvatarRenderer::arms(const Avatar& avatar, Painter& p, const Pose& pose, const QColor& hand,
                          const QColor& sleeve, bool human) {
    // Hands that hold still (peeking) come from a layer.
    QByteArray inputs;
    const double points[8] = {pose.left.x(),       pose.left.y(),      pose.right.x(),
                              pose.right.y(),      pose.leftElbow.x(), pose.leftElbow.y(),
                              pose.rightElbow.x(), pose.rightElbow.y()};
    inputs.append(reinterpret_cast<const char*>(points), sizeof points);
    // The fixed-size values come first and the prop's text last, so its varying length cannot
    // shift the fields before it.
    inputs.append(char(pose.palms)).append(char(pose.heart)).append(pose.prop.toUtf8());
    auto draw = [&](Painter& p) {
        const bool penguin = !human && avatar.character == QLatin1String("penguin");
        const double sleeveWidth = human ? 29 : penguin ? 32 : 30;
        // Left first, so the right arm covers the left where they cross.
        for (int s : {-1, 1}) {
            const QPointF H = s < 0 ? pose.left : pose.right;
            const QPointF E = s < 0 ? pose.leftElbow : pose.rightElbow;
            // s mirrors the shoulder about x = 200: a person's are at 157 and 243, a creature's at
            // 146 and 254.
            const QPointF shoulder =
                human ? QPointF(200 + 43 * s, 253) : QPointF(200 + 54 * s, 285);
            // The elbow is the curve's control point: it pulls the sleeve without lying on it. A
            // peeking creature's left arm, from (146, 285) by (131, 281) to (145, 241), passes
            // (138.25, 272) halfway.
            p.strokeBody(path([&](QPainterPath& a) {
                             m(a, shoulder.x(), shoulder.y());
                             q(a, E.x(), E.y(), H.x(), H.y());
                         }),
                         sleeveWidth, sleeve);

            p.c.save();
            p.c.translate(H);
            if (pose.heart) {
                // Each side is the mirror image of the other.
                p.c.scale(-s, 1);
                // Heart hands are not turned with the forearm. Both strokes below end at x = 16,
                // towards the other hand, so level hands 32 apart touch at the top and at the
                // bottom.
                p.material(oval(-11, -2, 21, 25), hand, true);
                p.strokeBody(path([](QPainterPath& a) {
                                 m(a, -6, 9);
                                 c(a, -22, -4, -12, -23, 1, -16);
                                 l(a, 16, -7);
                             }),
                             7, hand);
                p.strokeBody(path([](QPainterPath& a) {
                                 m(a, -2, 15);
                                 q(a, 6, 25, 16, 30);
                             }),
                             7, hand);
                fingerLines(p, mix(hand, p.ink, 0.25), 0.9,
                            {{-8, 5, -2, 7}, {-8, 11, -2, 13}, {-8, 17, -2, 19}});
            } else {
                // The hand's -y points from the elbow through the hand.
                p.c.rotate(qRadiansToDegrees(std::atan2(H.y() - E.y(), H.x() - E.x()) + M_PI / 2));
                // With the elbow straight below the hand the turn is -90 + 90 = 0 degrees and the
                // palm stands upright. Fingers drawn towards -y therefore continue the forearm.
                p.material(oval(-13, -15, 26, 31), hand, true);
                if (human && pose.palms) {
                    // The fingers splay because each tip's x is 1.2 times its root's, as in 11 to
                    // 13.2.
                    for (const auto& f : {std::array<double, 4>{-10, -5, -12, -27},
                                          {-3, -5, -3.6, -30},
                                          {4, -5, 4.8, -27},
                                          {11, -5, 13.2, -24}})
                        p.strokeBody(path([&](QPainterPath& a) {
                                         m(a, f[0], f[1]);
                                         l(a, f[2], f[3]);
                                     }),
                                     5.5, hand);
                    p.strokeBody(path([](QPainterPath& a) {
                                     m(a, -9, 1);
                                     l(a, -21, -8);
                                 }),
                                 7, hand);
                } else if (human) {
                    p.material(oval(-15, -3, 9, 16), hand, true);
                    fingerLines(p, mix(hand, p.ink, 0.2), 0.8,
                                {{-5, 4, -5, 10}, {1, 4, 1, 10}, {7, 4, 7, 10}});
                } else if (penguin && pose.palms) {
                    p.material(path([](QPainterPath& a) {
                                   m(a, -10, 9);
                                   c(a, -20, -9, -8, -35, 0, -37);
                                   c(a, 10, -34, 20, -10, 10, 9);
                                   close(a);
                               }),
                               hand, true);
                } else if (pose.palms) {
                    // A creature whose palms are not shown matches no branch and keeps just the
                    // oval above.
                    p.material(oval(-12, -22.8, 8, 14), hand, true);
                    p.material(oval(-4, -22, 8, 14), hand, true);
                    p.material(oval(4, -22.8, 8, 14), hand, true);
                    const QColor pad = mix(hand, p.ink, 0.35);
                    p.material(oval(-7, -3, 14, 12), pad, true);
                    // Each toe pad sits 1.5 in from its toe's left edge, which centres a width of
                    // 5 in 8. Moving a toe means moving its pad.
                    p.material(oval(-10.5, -17, 5, 6), pad, true);
                    p.material(oval(-2.5, -17, 5, 6), pad, true);
                    p.material(oval(5.5, -17, 5, 6), pad, true);
                }
            }
            p.c.restore();
        }

        if (pose.prop == QLatin1String("cup")) {
            // Upright over the right hand, whatever the hand's turn.
            const double cx = pose.right.x() - 14, cy = pose.right.y() - 12;
            // The handle comes first so that the cup, which reaches cx + 31, hides the handle's
            // inner 6 units.
            p.line(oval(cx + 25, cy + 2, 18, 22), rgb("EFE6D6"), 5);
            p.material(rounded(cx - 4, cy - 5, 35, 36, 8), rgb("FFF4E4"), true);
            p.material(oval(cx - 3, cy - 8, 33, 10), rgb("7A5944"), true);
            const QColor steam = rgb("C3B2A8", 0.65);
            for (double x : {cx + 5, cx + 17})
                p.line(path([&](QPainterPath& a) {
                           m(a, x, cy - 17);
                           c(a, x - 8, cy - 25, x + 8, cy - 31, x, cy - 40);
                       }),
                       steam, 2);
        }
    };
    // drawFrame() sets armsHeld when the arms match those a frame before and after, or when
    // peeking. Moving arms are drawn directly, since their inputs would ask for a new layer every
    // frame.
    if (p.armsHeld)
        p.layer("arms", inputs, draw);
    else
        draw(p);
}

void AvatarRenderer::blanket(Painter& p) {
    p.material(path([](QPainterPath& a) {
                   m(a, 128, 269);
                   q(a, 200, 289, 272, 269);
                   l(a, 278, 384);
                   q(a, 200, 411, 122, 384);
                   close(a);
               }),
               rgb("B5B6CC"), true);
    const QColor quilting = rgb("DAD8E6");
    // Eight seams, from x = 139 to 265. They run from y = 290 to 381, between the top edge's
    // lowest point (279) and the bottom corners (384), so they need no clip.
    for (int x = 139; x <= 265; x += 18)
        p.line(path([&](QPainterPath& a) {
                   m(a, x, 290);
                   l(a, x - 3, 381);
               }),
               quilting, 1.3);
}

} // namespace tillow
