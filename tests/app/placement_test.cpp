// The window's control placement: the anchor rules alone, then a placement laying out widgets.
#include "app/placement.h"

#include "support/printers.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

using namespace camsd;

namespace {

// The size the design rectangles below were drawn for; each client size is compared against it, so
// a client equal to it leaves every rectangle where it is.
const QSize Design{984, 712};

TEST(AnchoredRect, FollowsTheClientAsItsAnchorsSay)
{
    struct Case
    {
        const char* name;
        Anchor anchor;
        QRect design;
        QSize client;
        QRect expected;
    };
    // Worked case: all sides keeps the design's right and bottom margins, 984-8-595=381 and
    // 712-8-690=14, so a 1184x812 client gives width 1184-8-381=795 and height 812-8-14=790.
    // Top-right-bottom moves x by the 200 extra width and grows only the height; right-bottom
    // moves both x and y and keeps the size. A shrink past zero stops the size at 0.
    const Case cases[] = {
        {"all sides, at design size", Anchor::AllSides, {8, 8, 595, 690}, Design, {8, 8, 595, 690}},
        {"all sides, larger", Anchor::AllSides, {8, 8, 595, 690}, {1184, 812}, {8, 8, 795, 790}},
        {"all sides, smaller", Anchor::AllSides, {8, 8, 595, 690}, {884, 612}, {8, 8, 495, 590}},
        {"all sides, never negative", Anchor::AllSides, {8, 8, 595, 690}, {100, 10}, {8, 8, 0, 0}},
        {"top-right-bottom, larger",
         Anchor::TopRightBottom,
         {605, 8, 380, 543},
         {1184, 812},
         {805, 8, 380, 643}},
        {"top-right-bottom, smaller",
         Anchor::TopRightBottom,
         {605, 8, 380, 543},
         {884, 612},
         {505, 8, 380, 443}},
        {"top-right-bottom, never negative",
         Anchor::TopRightBottom,
         {605, 8, 380, 543},
         {984, 100},
         {605, 8, 380, 0}},
        {"right-bottom, larger", Anchor::RightBottom, {605, 678, 80, 26}, {1184, 812}, {805, 778, 80, 26}},
        {"right-bottom, smaller", Anchor::RightBottom, {605, 678, 80, 26}, {884, 612}, {505, 578, 80, 26}},
        {"right-bottom, wider only",
         Anchor::RightBottom,
         {605, 678, 80, 26},
         {1084, 712},
         {705, 678, 80, 26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // anchoredRect is given the design size on every call, so the same rule serves any design.
        EXPECT_EQ(anchoredRect(c.anchor, c.design, Design, c.client), c.expected);
    }
}

TEST(Placement, PlacesAtDesignThenLaysOutForTheClientAndCountsOnlyShownWidgets)
{
    QWidget parent;
    auto* pane = new QWidget(&parent);
    auto* button = new QWidget(&parent);
    auto* hidden = new QWidget(&parent);
    // The placement knows the design size from the start, so place() can set each design rectangle
    // at once, before any layOut.
    Placement placement(Design);
    placement.place(pane, {8, 8, 595, 690}, Anchor::AllSides);
    placement.place(button, {605, 678, 80, 26}, Anchor::RightBottom);
    placement.place(hidden, {605, 8, 380, 543}, Anchor::TopRightBottom);
    hidden->hide();
    EXPECT_EQ(pane->geometry(), QRect(8, 8, 595, 690));
    EXPECT_EQ(button->geometry(), QRect(605, 678, 80, 26));

    // The client is 100 wider and 50 taller than the design, so the pane grows by those amounts
    // and the button moves by them.
    placement.layOut({1084, 762});
    EXPECT_EQ(pane->geometry(), QRect(8, 8, 695, 740));
    EXPECT_EQ(button->geometry(), QRect(705, 728, 80, 26));
    EXPECT_EQ(hidden->geometry(), QRect(705, 8, 380, 593)) << "hidden widgets keep their place too";

    // Only the two shown widgets come back, in the order they were placed; growsWide and growsTall
    // follow the anchor, both for all sides and neither for right-bottom.
    const std::vector<LaidOut> shown = placement.shownControls();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].design, QRect(8, 8, 595, 690));
    EXPECT_TRUE(shown[0].growsWide && shown[0].growsTall);
    EXPECT_EQ(shown[1].design, QRect(605, 678, 80, 26));
    EXPECT_FALSE(shown[1].growsWide || shown[1].growsTall);
}

} // namespace
