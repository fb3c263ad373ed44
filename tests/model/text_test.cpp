#include "model/basics.h"
#include "model/text.h"

#include <gtest/gtest.h>

using namespace tillow;

TEST(Text, GraphemesCountAndCutWholeCharacters) {
    const QString family =
        QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one cluster
    const QString accented = QString::fromUtf8("e\u0301");               // e + combining acute
    const QString flag = QString::fromUtf8("\U0001F1EB\U0001F1F7");
    EXPECT_EQ(graphemeCount(family), 1);
    EXPECT_EQ(graphemeCount(accented + "x" + flag), 3);
    EXPECT_EQ(graphemeCount(""), 0);

    EXPECT_EQ(graphemePrefix(accented + family + "abc", 2), accented + family);
    EXPECT_EQ(graphemePrefix("abc", 10), "abc");
    EXPECT_EQ(graphemePrefix("abc", 0), "");
    EXPECT_EQ(trimmedText(" \n\t hi there \u2003\n"), "hi there");
}

TEST(Uuid, WrittenUpperReadInEitherCaseStrictly) {
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2a9e-0b3d-4c5e-8f7a-1b2c3d4e5f60"));
    EXPECT_EQ(uuidText(id), "6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60");
    EXPECT_EQ(parseUuid("6f1c2a9e-0b3d-4c5e-8f7a-1b2c3d4e5f60"), id);
    EXPECT_EQ(parseUuid("6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60"), id);
    for (const char* bad :
         {"{6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60}", "6F1C2A9E0B3D4C5E8F7A1B2C3D4E5F60",
          " 6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60", "6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F6G",
          "urn:uuid:6f1c2a9e-0b3d-4c5e-8f7a-1b2c3d4e5f60", ""})
        EXPECT_FALSE(parseUuid(bad)) << bad;
}

TEST(DateValue, EpochsAndDistantPast) {
    EXPECT_DOUBLE_EQ(Date{0}.since1970(), 978307200.0);
    EXPECT_EQ(Date::fromSince1970(978307200.0), Date{0});
    EXPECT_EQ(Date::distantPast().sinceReference, -63114076800.0);
    const Date now = Date::now();
    EXPECT_GT(now.since1970(), 1.7e9);
}
