// Native events: read through the backend's hook while their own dispatch is the innermost
// one open, none before, after and under a nested dispatch.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/hooks.h"
#include "runtime/datatypes/event.h"
#include "runtime/datatypes/integer.h"
#include "tests/unit/series-fixture.h"

using namespace zel;

class EventTest : public SeriesFixture {
protected:
    struct Asked {
        Cell event;
        u32 field;
    };
    // Static because the hook is a plain function without access to the fixture object. The values
    // therefore outlive a test and have to be reset in SetUp.
    static inline std::vector<Asked> asked;
    static inline bool answering = true;

    // A backend whose record answers every field with the field's number.
    static bool fake_backend(const Cell& e, u32 field, Cell& result) {
        // Recorded before the answering check, so a refused question is counted too.
        asked.push_back({e, field});
        if (!answering) return false;
        result = integer::cell(static_cast<i32>(field));
        return true;
    }

    void SetUp() override {
        SeriesFixture::SetUp();
        asked.clear();
        answering = true;
        hooks::native_event_field = fake_backend;
    }
    void TearDown() override {
        // The hook is global, so it is cleared here to keep the fake from answering in tests of
        // other fixtures.
        hooks::native_event_field = nullptr;
        SeriesFixture::TearDown();
    }

    static std::string read(const Cell& e, event::Field f) { return mold(event::field(e, f)); }
};

TEST_F(EventTest, TheBackendAnswersInTheEventsDispatchOnly) {
    Cell kept;
    {
        event::Dispatch dispatch;
        // The event is kept beyond the block so that it can be read again once its dispatch has
        // closed. The key and the shift flag share one word, which the fake later finds in w3.
        kept = event::native(event::Code::key, 'a' | event::flag::shift);
        EXPECT_EQ(event::current_dispatch(), dispatch.id());
        // The fake answers with the field's number, so 4 shows that offset was asked for and 14
        // that shift_q was.
        EXPECT_EQ(read(kept, event::Field::offset), "4");
        EXPECT_EQ(read(kept, event::Field::shift_q), "14");
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0].field, 4u);
        EXPECT_EQ(asked[0].event.w1, static_cast<u32>(event::Code::key));
        EXPECT_EQ(asked[0].event.w3, 'a' | event::flag::shift);
    }
    // Zero is the id reported while no dispatch is open.
    EXPECT_EQ(event::current_dispatch(), 0u);
    for (event::Field f : {event::Field::face, event::Field::offset, event::Field::key, event::Field::flags,
                           event::Field::down_q, event::Field::orientation})
        EXPECT_EQ(read(kept, f), "none") << static_cast<u32>(f);
    // Still the two questions from inside the dispatch: the reads after it closed gave none
    // without reaching the backend.
    EXPECT_EQ(asked.size(), 2u);
    // The type is the event's own, not the backend's.
    EXPECT_EQ(read(kept, event::Field::type), "key");
}

TEST_F(EventTest, ANestedDispatchHidesTheOuterEventUntilItCloses) {
    event::Dispatch outer;
    const Cell first = event::native(event::Code::down, event::flag::down);
    {
        event::Dispatch inner;
        // The ids must differ, since an event is tied to the dispatch it was made in.
        EXPECT_NE(inner.id(), outer.id());
        const Cell second = event::native(event::Code::time, 0);
        // The outer dispatch is still open at this point, but being open is not enough: it must
        // also be the innermost one.
        EXPECT_EQ(read(first, event::Field::face), "none");
        EXPECT_EQ(read(second, event::Field::face), "2");
    }
    EXPECT_EQ(event::current_dispatch(), outer.id());
    // Once the inner dispatch is destroyed the first event is readable again, and the fake answers
    // with 2, the number of the face field.
    EXPECT_EQ(read(first, event::Field::face), "2");
}

TEST_F(EventTest, WithoutAnAnswerANativeEventReadsNone) {
    event::Dispatch dispatch;
    const Cell e = event::native(event::Code::click, 0);
    // Two ways of getting no answer follow, a backend that returns false and then no backend at
    // all. Both must read as none, while the type still comes from the event itself.
    answering = false;
    EXPECT_EQ(read(e, event::Field::picked), "none");
    hooks::native_event_field = nullptr;
    EXPECT_EQ(read(e, event::Field::picked), "none");
    EXPECT_EQ(read(e, event::Field::type), "click");
}

TEST_F(EventTest, AnEventMadeOutsideADispatchNeverReadsTheBackend) {
    // Made before any dispatch is open, so the one opened next must not adopt it.
    const Cell stray = event::native(event::Code::click, 0);
    event::Dispatch dispatch;
    EXPECT_EQ(read(stray, event::Field::face), "none");
    EXPECT_TRUE(asked.empty());
}
