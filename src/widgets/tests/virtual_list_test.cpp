#include "widgets/virtual_list/virtual_list.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <set>

using namespace inkleaf::kit;

namespace {

class Item : public QWidget {
 public:
  explicit Item(int h) : h_(h) {}
  QSize sizeHint() const override { return {100, h_}; }
  void setHeight(int h) {
    h_ = h;
    updateGeometry();
  }

 private:
  int h_;
};

// Very different heights, as the chunks of a long document have.
int heightOf(int i) { return 20 + (i * 7919) % 900; }

struct Fixture : ::testing::Test {
  VirtualList list;
  std::set<int> made;
  std::vector<int> heights;

  void SetUp() override {
    heights.resize(350);
    for (int i = 0; i < 350; ++i) heights[i] = heightOf(i);
    list.setSmoothScrolling(false);
    list.setOverdraw(300);
    list.setItemFactory([this](int i) {
      made.insert(i);
      return new Item(heights[i]);
    });
    list.resize(400, 600);
    list.show();
    list.setItemCount(350);
    list.layoutNow();
  }

  int viewportHeight() { return list.viewport()->height(); }

  // Items that intersect [top - overdraw, top + viewport + overdraw) given a
  // scroll top of (item, offset).
  std::pair<int, int> expectedRange(int item, int offset) {
    int y = -offset, i = item;
    while (i < 350 && (y < viewportHeight() + 300 || i == item)) y += heights[i++];
    int last = i - 1;
    y = -offset;
    i = item - 1;
    while (i >= 0 && y > -300) y -= heights[i--];
    return {i + 1, last};
  }
};

TEST_F(Fixture, CreatesOnlyVisibleAndOverdrawItems) {
  auto [first, last] = expectedRange(0, 0);
  EXPECT_EQ(list.firstLaidOut(), first);
  EXPECT_EQ(list.lastLaidOut(), last);
  EXPECT_EQ(made, (std::set<int>{}) = [&] {
    std::set<int> s;
    for (int i = first; i <= last; ++i) s.insert(i);
    return s;
  }());
  EXPECT_LT(last, 10);
  EXPECT_FALSE(list.measuredHeight(349).has_value());
  for (int i = first; i <= last; ++i) EXPECT_EQ(list.measuredHeight(i), heights[i]);
}

TEST_F(Fixture, ScrollToItemAndOffset) {
  struct Case { int item, offset; } cases[] = {{100, 25}, {7, 0}, {200, 300}, {0, 10}};
  for (auto c : cases) {
    if (c.offset >= heights[c.item]) c.offset = heights[c.item] - 1;
    list.scrollTo(c.item, c.offset);
    EXPECT_EQ(list.scrollTop(), (ListScrollTop{c.item, c.offset}));
    ASSERT_TRUE(list.itemGeometry(c.item));
    EXPECT_EQ(list.itemGeometry(c.item)->top(), -c.offset);
    EXPECT_EQ(list.itemGeometry(c.item)->height(), heights[c.item]);
    auto [first, last] = expectedRange(c.item, c.offset);
    EXPECT_EQ(list.firstLaidOut(), first) << c.item;
    EXPECT_EQ(list.lastLaidOut(), last) << c.item;
    // Items out of range are released.
    EXPECT_EQ(list.itemWidget(first > 0 ? first - 1 : last + 1), nullptr);
    // Consecutive items touch.
    for (int i = first; i < last; ++i)
      EXPECT_EQ(list.itemGeometry(i)->bottom() + 1, list.itemGeometry(i + 1)->top());
  }
}

TEST_F(Fixture, OffsetPastItemMovesToNextItem) {
  list.scrollTo(50, heights[50] + heights[51] + 5);
  EXPECT_EQ(list.scrollTop(), (ListScrollTop{52, 5}));
  list.scrollTo(60, 0);
  list.scrollBy(-(heights[59] + 3));
  EXPECT_EQ(list.scrollTop(), (ListScrollTop{58, heights[58] - 3}));
  list.scrollBy(3);
  EXPECT_EQ(list.scrollTop(), (ListScrollTop{59, 0}));
}

TEST_F(Fixture, EndOfListStaysAtViewportBottom) {
  // The last item is taller than the viewport: it may start at the top, but
  // scrolling on stops with its end at the viewport bottom.
  ASSERT_GT(heights[349], viewportHeight());
  list.scrollTo(349, 0);
  auto g = list.itemGeometry(349);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->top(), 0);
  list.scrollBy(1000);
  EXPECT_EQ(list.itemGeometry(349)->bottom() + 1, viewportHeight());
  // Short items at the end: scrolling to the very last one pulls the list
  // back so that the end meets the viewport bottom.
  for (int i = 340; i < 350; ++i) heights[i] = 40;
  list.resetMeasurements();
  list.scrollTo(349, 0);
  ASSERT_TRUE(list.itemGeometry(349));
  EXPECT_EQ(list.itemGeometry(349)->bottom() + 1, viewportHeight());
  EXPECT_EQ(list.lastLaidOut(), 349);
  list.scrollTo(0, 0);
  list.scrollBy(-50);
  EXPECT_EQ(list.scrollTop(), (ListScrollTop{0, 0}));
}

TEST_F(Fixture, ResetKeepsLogicalScrollTopAndRecreatesItems) {
  list.scrollTo(120, 10);
  const int before = list.createdCount();
  QWidget* old = list.itemWidget(120);
  // Heights change (as after a zoom) for every item.
  for (int& h : heights) h = h * 3 / 2 + 11;
  list.resetMeasurements();
  list.layoutNow();
  EXPECT_EQ(list.scrollTop(), (ListScrollTop{120, 10}));
  EXPECT_NE(list.itemWidget(120), old);
  EXPECT_GT(list.createdCount(), before);
  EXPECT_EQ(list.measuredHeight(120), heights[120]);
  EXPECT_EQ(list.itemGeometry(120)->top(), -10);
  EXPECT_FALSE(list.measuredHeight(20).has_value());
}

TEST_F(Fixture, HeightsFollowTheWidgetWhenItChanges) {
  for (int i = 10; i < 14; ++i) heights[i] = 100;
  list.resetMeasurements();
  list.scrollTo(10, 0);
  auto* item = static_cast<Item*>(list.itemWidget(11));
  ASSERT_NE(item, nullptr);
  item->setHeight(777);
  QApplication::processEvents();
  list.layoutNow();
  EXPECT_EQ(list.measuredHeight(11), 777);
  EXPECT_EQ(list.itemGeometry(11)->height(), 777);
  EXPECT_EQ(list.itemGeometry(12)->top(), list.itemGeometry(11)->bottom() + 1);
  // Growth of an item above the top does not move what is shown.
  list.scrollTo(12, 5);
  auto* above = static_cast<Item*>(list.itemWidget(11));
  ASSERT_NE(above, nullptr);
  above->setHeight(50);
  QApplication::processEvents();
  list.layoutNow();
  EXPECT_EQ(list.scrollTop(), (ListScrollTop{12, 5}));
  EXPECT_EQ(list.itemGeometry(12)->top(), -5);
}

TEST_F(Fixture, EnsureVisibleScrollsOnlyAsNeeded) {
  // A rect already in view: no movement.
  list.scrollTo(0, 0);
  list.ensureVisible(0, QRect(0, 100, 50, 20));
  EXPECT_EQ(list.scrollTop(), (ListScrollTop{0, 0}));
  // Far below: the item comes in with the rect near the top.
  list.ensureVisible(200, QRect(0, 10, 50, 20));
  ASSERT_TRUE(list.itemGeometry(200));
  EXPECT_EQ(list.itemGeometry(200)->top() + 10, 24);
  // Just below the bottom edge: a small scroll puts it above the margin.
  list.scrollTo(100, 0);
  const int below = viewportHeight() + 5 - list.itemGeometry(100)->top();
  list.ensureVisible(100, QRect(0, below - 20, 50, 20));
  const auto g = list.itemGeometry(100);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->top() + below, viewportHeight() - 24);
}

TEST_F(Fixture, ScrollEventsAndReleaseCallback) {
  QSignalSpy spy(&list, &VirtualList::scrolled);
  std::set<int> released;
  list.setItemRelease([&](int i, QWidget* w) {
    released.insert(i);
    delete w;
  });
  list.scrollTo(30, 0);
  ASSERT_GE(spy.count(), 1);
  EXPECT_EQ(spy.last().at(0).value<ListScrollTop>(), (ListScrollTop{30, 0}));
  EXPECT_TRUE(released.count(0));
  const int n = spy.count();
  list.scrollTo(30, 0);  // no movement, no event
  EXPECT_EQ(spy.count(), n);
  // The scrollbar drives the same logical position.
  list.verticalScrollBar()->setValue(0);
  EXPECT_EQ(list.scrollTop(), (ListScrollTop{0, 0}));
  EXPECT_GT(spy.count(), n);
  list.setItemRelease({});  // `released` ends before the list
}

TEST_F(Fixture, WalkingTheWholeListCreatesEachItemOnce) {
  int steps = 0;
  while (list.scrollTop().item < 349 && steps < 100000) {
    const auto before = list.scrollTop();
    list.scrollBy(120);
    ++steps;
    if (before == list.scrollTop()) break;
  }
  EXPECT_EQ(list.lastLaidOut(), 349);
  // Scrolling one way makes every item exactly once.
  EXPECT_EQ(int(made.size()), 350 - 0);
  EXPECT_EQ(list.createdCount(), 350);
  // Only a window of items is alive at any time.
  EXPECT_LT(list.lastLaidOut() - list.firstLaidOut(), 12);
}

TEST(VirtualListEmpty, EmptyItemsAreNotAllMadeAtOnce) {
  VirtualList list;
  list.setSmoothScrolling(false);
  list.setItemFactory([](int) { return new QWidget; });  // measures 0 px
  list.resize(200, 200);
  list.show();
  list.setItemCount(100000);
  list.layoutNow();
  EXPECT_LE(list.createdCount(), 1000);
  list.scrollTo(50000, 0);
  list.scrollBy(-10);
  EXPECT_LE(list.createdCount(), 4000);
}

TEST(VirtualListEmpty, NoItems) {
  VirtualList list;
  list.resize(200, 200);
  list.show();
  list.setItemCount(0);
  list.layoutNow();
  list.scrollTo(5, 5);
  list.scrollBy(10);
  EXPECT_EQ(list.firstVisibleItem(), -1);
  EXPECT_EQ(list.lastLaidOut(), -1);
}

}  // namespace

Q_DECLARE_METATYPE(inkleaf::kit::ListScrollTop)

namespace {

TEST(VirtualListLifetime, DestroyedWithReleasedItemsPending) {
  // Items released by scrolling are deleted later; the list may go first.
  auto* list = new VirtualList;
  list->setSmoothScrolling(false);
  list->setItemFactory([](int) {
    auto* w = new QWidget;
    w->setFixedHeight(50);
    return w;
  });
  list->resize(200, 300);
  list->show();
  list->setItemCount(1000);
  list->layoutNow();
  for (int i = 0; i < 20; ++i) list->scrollBy(400);
  EXPECT_GT(list->scrollTop().item, 100);
  delete list;  // no event loop turn in between
  QApplication::processEvents();
}

}  // namespace
