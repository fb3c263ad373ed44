#include "studio/first_rows.h"

#include <gtest/gtest.h>

#include <QStringListModel>

using namespace tillow;

namespace {

QStringList shown(const FirstRows& rows) {
    QStringList texts;
    for (int row = 0; row < rows.rowCount(); ++row)
        texts.append(rows.index(row, 0).data().toString());
    return texts;
}

} // namespace

TEST(FirstRows, ShowsTheLeadingRowsAndKeepsThemAcrossChanges) {
    QStringListModel source({"a", "b", "c", "d", "e", "f"});
    FirstRows rows;
    rows.setLimit(2);
    rows.setSourceModel(&source);
    EXPECT_EQ(shown(rows), QStringList({"a", "b"}));
    EXPECT_EQ(rows.count(), 2);

    rows.setLimit(4);
    EXPECT_EQ(shown(rows), QStringList({"a", "b", "c", "d"}));

    // A row arriving at the top is shown and nothing shown drops out.
    source.insertRows(0, 1);
    source.setData(source.index(0), "new");
    EXPECT_EQ(shown(rows), QStringList({"new", "a", "b", "c", "d"}));
    EXPECT_EQ(rows.limit(), 5);

    // One arriving past the shown rows waits for the limit.
    source.insertRows(source.rowCount(), 1);
    EXPECT_EQ(rows.count(), 5);

    source.removeRows(1, 2);
    EXPECT_EQ(shown(rows), QStringList({"new", "c", "d"}));
    rows.setLimit(100);
    EXPECT_EQ(rows.count(), source.rowCount());
    rows.setLimit(-3);
    EXPECT_EQ(rows.count(), 0);
}
