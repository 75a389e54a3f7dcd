// The three lists on both backends: order, ties, the hundred-row cut, the day and week windows.
#include <gtest/gtest.h>

#include "fixture.h"

namespace testing_service {
namespace {

using Names = std::vector<std::string>;

// Ann and Cy tie with no clock change between them, so the order of arrival has to decide; Dee
// ties five seconds later.
TEST_P(BothBackends, ScoresComeBackBestFirstWithTiesToTheEarlier) {
    auto svc = start();
    for (auto [name, score] :
         std::vector<std::pair<std::string, int>>{{"Ann", 100}, {"Bo", 300}, {"Cy", 100}})
        ASSERT_EQ(submit(svc->port(), {name, score}).status, 200);
    setClock(clock, kFriday + 5);
    ASSERT_EQ(submit(svc->port(), {"Dee", 100}).status, 200);

    for (List which : {List::Today, List::Week, List::AllTime}) {
        std::string head;
        auto rows = list(svc->port(), which, 100, &head);
        EXPECT_EQ(names(rows), (Names{"Bo", "Ann", "Cy", "Dee"}));
        // The oldscore asked for is 100, which places 2, 3 and 4 all hold; the first of them is
        // the answer.
        EXPECT_EQ(head, "2") << "the place of the first row holding the oldscore total";
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0], (Names{"Bo", "1", "300", "2026-12-25", "Linux PC", "TestPhone", "Linux"}));
    }
    std::string head;
    list(svc->port(), List::AllTime, 0, &head);
    EXPECT_EQ(head, "0");

    // The same order after a restart, read back from the database rather than from memory.
    svc.reset();
    svc = start();
    EXPECT_EQ(names(list(svc->port(), List::AllTime)), (Names{"Bo", "Ann", "Cy", "Dee"}));
}

// A row's location names the player's network when the game knows it, else the kind of machine: never the
// bare "Wifi" that every game without a network name sends.
TEST_P(BothBackends, LocationsSayWhereTheScoreWasPlayed) {
    // "Wifi", "WIFI", an empty string, "0" and "unknown" all count as no network name. The
    // platform then decides, and Haiku, which has no wording of its own, is shown as sent.
    const struct {
        const char* platform;
        const char* telco;
        const char* shown;
    } cases[] = {
        {"Linux", "Wifi", "Linux PC"},    {"Windows", "WIFI", "Windows PC"}, {"Mac OS X", "", "Mac"},
        {"iPhone OS", "0", "iPhone"},     {"Android", "Viettel", "Viettel"}, {"Haiku", "Wifi", "Haiku"},
        {"Unknown", "unknown", "Online"},
    };
    auto svc = start();
    // Falls by one with each case, so the list, best first, comes back in the table's order and
    // rows[i] can be compared with cases[i].
    int score = 1000;
    for (const auto& c : cases)
        ASSERT_EQ(submit(svc->port(), {.name = "P" + std::to_string(score),
                                       .score = score--,
                                       .platform = c.platform,
                                       .telco = c.telco})
                      .status,
                  200);
    auto rows = list(svc->port(), List::AllTime);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].platform);
        EXPECT_EQ(rows[i][4], cases[i].shown);
        EXPECT_EQ(rows[i][6], cases[i].platform);
    }
}

TEST_P(BothBackends, ListHoldsTheBestHundred) {
    auto svc = start();
    // Scores rise, so the last three arrivals must push out rows already listed: P103 with 1030
    // leads, P4 with 40 closes, and P1 to P3 drop out.
    for (int i = 1; i <= 103; ++i)
        ASSERT_EQ(submit(svc->port(), {"P" + std::to_string(i), i * 10}).status, 200);
    auto check = [](const std::vector<std::vector<std::string>>& rows) {
        ASSERT_EQ(rows.size(), 100u);
        EXPECT_EQ(rows.front()[0], "P103");
        EXPECT_EQ(rows.back()[0], "P4");
    };
    check(list(svc->port(), List::AllTime));
    svc.reset();
    svc = start();
    check(list(svc->port(), List::AllTime));
}

TEST_P(BothBackends, DayAndWeekBeginAtUtcMidnightAndMonday) {
    auto svc = start();
    // kFriday is noon, so two and a half days later is Monday 00:00:00, and a second less is
    // Sunday 23:59:59.
    const int64_t saturday = kFriday + kDay, sundayLast = kFriday + 2 * kDay + 12 * 3600 - 1;
    const int64_t monday = sundayLast + 1, tuesday = monday + kDay;
    setClock(clock, saturday);
    ASSERT_EQ(submit(svc->port(), {"Sat", 50}).status, 200);
    setClock(clock, sundayLast);
    ASSERT_EQ(submit(svc->port(), {"Sun", 40}).status, 200);
    EXPECT_EQ(names(list(svc->port(), List::Today)), (Names{"Sun"}));
    EXPECT_EQ(names(list(svc->port(), List::Week)), (Names{"Sat", "Sun"}));

    setClock(clock, monday);
    // Nothing was submitted since the last look: one second on the clock must empty both lists by
    // itself.
    EXPECT_EQ(names(list(svc->port(), List::Today)), Names{});
    EXPECT_EQ(names(list(svc->port(), List::Week)), Names{});
    ASSERT_EQ(submit(svc->port(), {"Mon", 10}).status, 200);
    EXPECT_EQ(names(list(svc->port(), List::Today)), (Names{"Mon"}));
    EXPECT_EQ(names(list(svc->port(), List::Week)), (Names{"Mon"}));

    setClock(clock, tuesday);
    EXPECT_EQ(names(list(svc->port(), List::Today)), Names{});
    EXPECT_EQ(names(list(svc->port(), List::Week)), (Names{"Mon"}));
    auto all = list(svc->port(), List::AllTime);
    EXPECT_EQ(names(all), (Names{"Sat", "Sun", "Mon"}));
    // Sun is second with 40 points; its date stays the day of the submit, though the clock now
    // says the 29th.
    EXPECT_EQ(all[1][3], "2026-12-27");

    // The windows also hold after the lists are read back from the database.
    svc.reset();
    svc = start();
    // Sat and Sun are still in the database, so reading it back has to apply the week window
    // again.
    EXPECT_EQ(names(list(svc->port(), List::Week)), (Names{"Mon"}));
    EXPECT_EQ(names(list(svc->port(), List::Today)), Names{});
}

// Covers the BothBackends tests of the other files linked into the same program too, so a second
// instantiation there would run them all twice. Subclasses such as OnSqlite are suites of their
// own and need their own. SetUp takes any value but "sqlite" as PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Storage, BothBackends, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace testing_service
