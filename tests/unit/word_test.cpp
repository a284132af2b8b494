/*
 * Checks how words and issues mold, form, compare, give their index and convert, by calling the
 * actions of their datatypes directly instead of running Zel source. Cells come from the fixture
 * or are built by hand, and the tests look at molded text, comparison codes or raw fields. In
 * these cells w1 is the context, w2 the symbol and w3 the index within the context, with no_index
 * for a word that has no slot. Failures that raise are caught through test::error_of.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/node.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-utf8.h"
#include "tests/unit/names-fixture.h"

using namespace zel;

namespace {

class Words : public NamesFixture {
protected:
    // The action is chosen by the target type, not by the type of the spec. The result is read
    // through the returned pointer, so nothing is assumed about where the action leaves it.
    static Cell to(Type target, const Cell& spec) {
        Cell result = spec;
        return *registry().actions(target).on_to(&result, &spec, target);
    }
    static Cell issue_of(const char* name) {
        return Cell{header_of(Type::issue), context::global, symbol::intern_cstring(name), context::no_index};
    }
    // The first value's type picks the action, so swapping the arguments can run different code;
    // that is why the table below tries a word with an issue in both orders.
    static i32 compare(const Cell& a, const Cell& b, i32 code) { return actions_of(a).on_compare(&a, &b, code); }
};

TEST_F(Words, MoldAndForm) {
    struct Case {
        Cell value;
        const char* mold;
        const char* form;
    } cases[] = {
        {word_of("a"), "a", "a"},
        {word_of("a", Type::set_word), "a:", "a"},
        {word_of("a", Type::get_word), ":a", "a"},
        {word_of("a", Type::lit_word), "'a", "a"},
        {word_of("a", Type::refinement), "/a", "a"},
        {issue_of("abc"), "#abc", "abc"},
        {word_of("Foo", Type::set_word), "Foo:", "Foo"},
        {word_of("caf\xC3\xA9"), "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    // Mold keeps the mark that tells the word types apart, while form drops it and leaves the bare
    // name with its case unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(test::molded(c.value), c.mold);
        EXPECT_EQ(test::formed(c.value), c.form);
    }
    // The limit counts the mark too: with 2, "#abc" is cut to "#a", and "abc:" to "ab" without its
    // colon.
    const Cell part = integer_of(2);
    EXPECT_EQ(test::molded(word_of("abc", Type::set_word), {}, &part), "ab");
    EXPECT_EQ(test::molded(issue_of("abc"), {}, &part), "#a");
}

TEST_F(Words, Comparison) {
    const Cell a = word_of("a");
    const Cell A = word_of("A");
    // For the equality codes 0 means equal and 1 different. Plain equal ignores both case and word
    // type; strict_equal respects both. Under equality_10 a word matches a lit-word of the same
    // case; equality_11 ignores case but still refuses a get-word. For sorting, "B" follows "a"
    // when case is ignored (1), but precedes it by character code, 0x42 against 0x61 (-1).
    struct Case {
        Cell v1;
        Cell v2;
        i32 code;
        i32 result;
    } cases[] = {
        {a, A, compare_code::equal, 0},
        {a, A, compare_code::strict_equal, 1},
        {a, word_of("a", Type::set_word), compare_code::equal, 0},
        {a, word_of("a", Type::set_word), compare_code::strict_equal, 1},
        {a, word_of("a", Type::lit_word), compare_code::equality_10, 0},
        {a, word_of("A", Type::lit_word), compare_code::equality_10, 1},
        {a, word_of("A", Type::lit_word), compare_code::equality_11, 0},
        {a, word_of("A", Type::get_word), compare_code::equality_11, 1},
        {a, issue_of("a"), compare_code::equal, not_comparable},
        {issue_of("a"), a, compare_code::equal, not_comparable},
        {issue_of("abc"), issue_of("ABC"), compare_code::equal, 0},
        {issue_of("abc"), issue_of("ABC"), compare_code::strict_equal, 1},
        {a, integer_of(1), compare_code::equal, not_comparable},
        {word_of("B"), word_of("a"), compare_code::sort, 1},
        {word_of("B"), word_of("a"), compare_code::case_sort, -1},
        {word_of("apple"), word_of("APPLE"), compare_code::lesser, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare(c.v1, c.v2, c.code), c.result) << test::molded(c.v1) << " " << test::molded(c.v2) << " " << c.code;
    // Only this copy is bound, so it and a share a symbol but differ in binding, which is enough
    // for same to tell them apart.
    Cell bound = a;
    context::make_global_word(a.w2);
    context::bind_word(context::global, bound);
    EXPECT_EQ(compare(bound, a, compare_code::same), 1);
    // The action reports a mismatch by returning not_comparable; it is compare_values that turns
    // an impossible ordering into an error.
    EXPECT_EQ(test::error_of([&] { compare_values(a, integer_of(1), compare_code::lesser); }),
              ErrorId::script_invalid_compare);
}

TEST_F(Words, IndexOfABoundWord) {
    const Node ctx = context::make(2, false, false, 0, context::kind::object);
    Cell w = word_of("first");
    // The word is added before it is bound, because binding needs a slot to find in the context.
    context::add_word(ctx, w);
    context::bind_word(ctx, w);
    Cell result = w;
    // The index shown to Zel counts from 1, so the first slot, 0, gives 1.
    EXPECT_EQ(test::molded(*actions_of(w).on_index_q(&result)), "1");
    Cell unbound = word_of("loose", Type::get_word);
    EXPECT_EQ(actions_of(unbound).on_index_q(&unbound)->type(), Type::none);
    // The entry is null for issue!, so code that calls through the table has to check it first.
    EXPECT_EQ(registry().actions(Type::issue).on_index_q, nullptr);
}

TEST_F(Words, Conversions) {
    // Text is read by the rules of the target: "b:" loses its colon as a word!, and "a b" is
    // accepted as an issue! though it fails below as a word!. Datatypes and logic values convert
    // through their names.
    struct Case {
        Type target;
        Cell spec;
        const char* mold;
    } cases[] = {
        {Type::word, string_of("a"), "a"},
        {Type::set_word, string_of("a"), "a:"},
        {Type::word, string_of("b:"), "b"},
        {Type::word, Cell{header_of(Type::char_), 0, 'q', 0}, "q"},
        {Type::word, datatype::of(Type::integer), "integer!"},
        {Type::word, true_cell, "true"},
        {Type::lit_word, word_of("a", Type::set_word), "'a"},
        {Type::word, word_of("x", Type::refinement), "x"},
        {Type::issue, string_of("abc"), "#abc"},
        {Type::issue, Cell{header_of(Type::char_), 0, 'a', 0}, "#a"},
        {Type::issue, word_of("abc"), "#abc"},
        {Type::issue, string_of("a b"), "#a b"},
        {Type::refinement, datatype::of(Type::block), "/block!"},
    };
    for (const Case& c : cases) EXPECT_EQ(test::molded(to(c.target, c.spec)), c.mold) << c.mold;

    // Each spec here has a type or text that the target can't take. The issue #1 is valid as an
    // issue, but its text reads as a number and can't become a word.
    struct Failure {
        Type target;
        Cell spec;
        ErrorId error;
    } failures[] = {
        {Type::word, string_of("a b"), ErrorId::script_bad_to_arg},
        {Type::word, string_of(""), ErrorId::script_bad_to_arg},
        {Type::word, string_of("1"), ErrorId::script_bad_to_arg},
        {Type::word, test::float_cell(1.5), ErrorId::script_bad_to_arg},
        {Type::word, issue_of("1"), ErrorId::script_bad_to_arg},
        {Type::issue, integer_of(3), ErrorId::script_bad_to_arg},
    };
    for (const Failure& f : failures)
        EXPECT_EQ(test::error_of([&] { to(f.target, f.spec); }), f.error) << test::molded(f.spec);
}

TEST_F(Words, ConversionsKeepOrMakeBindings) {
    // The global must exist before the conversion: the issue carries no index, so the new word
    // gets its slot by looking up the name. A name without a global slot keeps no_index.
    Cell global_a = context::make_global_word(symbol::intern("a"));
    const Cell converted = to(Type::word, issue_of("a"));
    EXPECT_EQ(converted.w1, context::global);
    EXPECT_EQ(converted.w3, global_a.w3);
    EXPECT_EQ(to(Type::word, issue_of("not-global-yet")).w3, context::no_index);
    const Node ctx = context::make(1, false, false, 0, context::kind::object);
    Cell w = word_of("abc");
    context::add_word(ctx, w);
    context::bind_word(ctx, w);
    // In this direction the binding is carried over: w1 stays the object's context and w3 its
    // first slot, 0. The header is compared whole, so no flag of the word may remain.
    const Cell as_issue = to(Type::issue, w);
    EXPECT_EQ(as_issue.w1, ctx);
    EXPECT_EQ(as_issue.w3, 0u);
    EXPECT_EQ(as_issue.header, header_of(Type::issue));
}

}  // namespace
