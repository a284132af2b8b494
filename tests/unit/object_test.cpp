/*
 * Covers objects from making to comparing: field sets and their change hooks, paths, reflection,
 * derivation from a prototype, ownership of series and construction without evaluation. In the
 * cells used here w1 names the object's context, w2 its class id and w3 its handler block. Hooks
 * do not run real code; the tests read the recorded calls in the fixture's list. Two tests run
 * collections on purpose, and keep the objects they need in cells of the roots block while doing
 * so. Many operations overwrite the cell they are given, so tests pass them a fresh copy of the
 * object.
 */
#include <gtest/gtest.h>

#include "runtime/core/cell-views.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/roots.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/runtime-words.h"
#include "runtime/text/cycle.h"
#include "tests/unit/objects-fixture.h"

using namespace zel;

class ObjectTest : public ObjectsFixture {
protected:
    // Sets the field through the object's context, the path on which hooks and ownership take
    // effect. An empty result means the set went through.
    static std::optional<ErrorId> set_field(const Cell& obj, std::string_view name, const Cell& value) {
        return test::error_of([&] {
            Cell word = w(name);
            context::set_in(word, value, obj.w1, true);
        });
    }
};

TEST_F(ObjectTest, MoldOfNestedObjectsAndASelfReference) {
    const Cell inner = make_object(block_of({sw("c"), string_of("x")}));
    // The object cannot appear in its own spec, so "me" starts as none and is pointed at the
    // object afterwards.
    const Cell outer = make_object(block_of({sw("a"), i(1), sw("n"), inner, sw("me"), none_cell}));
    ASSERT_FALSE(set_field(outer, "me", outer));

    // The inner object is molded in full, one indent deeper, while the object already being molded
    // is cut to [...]; without that cut the self-reference would never end.
    EXPECT_EQ(mold(outer),
              "make object! [\n"
              "    a: 1\n"
              "    n: make object! [\n"
              "        c: \"x\"\n"
              "    ]\n"
              "    me: make object! [...]\n"
              "]");
    // The third flag puts the whole mold on a single line.
    EXPECT_EQ(mold(outer, MoldFlags{false, false, true}),
              "make object! [a: 1 n: make object! [c: \"x\"] me: make object! [...]]");
    EXPECT_EQ(form(inner), "c: \"x\"");
    // The field holds a word, molded with a tick so that the text, when evaluated, gives the word
    // back instead of looking it up.
    EXPECT_EQ(mold(make_object(block_of({sw("w"), lw("x")}))), "make object! [\n    w: 'x\n]");
    // The guard must be empty once molding ends, or a later mold could take an object for one
    // still in progress.
    EXPECT_EQ(cycle::depth(), 0u);
}

TEST_F(ObjectTest, ClassIdsFollowTheShape) {
    const Cell spec = block_of({sw("a"), i(1)});
    const Cell first = make_object(spec);
    const Cell second = make_object(spec);
    EXPECT_GT(first.w2, object::first_class_id);
    EXPECT_NE(first.w2, second.w2);
    // The spec names no new field, so the shape is unchanged and the prototype's id is kept, even
    // though the value of "a" differs.
    EXPECT_EQ(make_object(block_of({sw("a"), i(2)}), &first).w2, first.w2);
    // Adding "b" changes the shape and so takes a new id. The prototype itself gains no field,
    // which the last check confirms.
    const Cell wider = make_object(block_of({sw("b"), i(2)}), &first);
    EXPECT_NE(wider.w2, first.w2);
    EXPECT_EQ(field(wider, "a").w2, 1u);
    EXPECT_EQ(field(wider, "b").w2, 2u);
    EXPECT_EQ(field(first, "b").type(), Type::none);
}

TEST_F(ObjectTest, OnChangeHookGetsTheWordAndTheOldAndNewValues) {
    const Cell hook = func_of({w("word"), w("old"), w("new")}, {});
    const Cell obj = make_object(block_of({sw("a"), i(1), sw("on-change*"), hook}));
    ASSERT_TRUE(obj.w3) << "an object with on-change* carries a handler block";

    ASSERT_FALSE(set_field(obj, "a", i(2)));
    // A single call also shows that storing a: 1 during the make did not run the hook.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "on-change*");
    ASSERT_EQ(calls[0].args.size(), 3u);
    EXPECT_EQ(symbol::name(calls[0].args[0].w2), "a");
    EXPECT_EQ(calls[0].args[0].w1, obj.w1) << "the field word is bound to the object";
    EXPECT_EQ(calls[0].args[1].w2, 1u);
    EXPECT_EQ(calls[0].args[2].w2, 2u);
    EXPECT_EQ(field(obj, "a").w2, 2u);

    // Setting through a path runs the hook too; setting while it is being made does not.
    Cell parent = obj;
    const Cell three = i(3);
    // A value pointer that is not null makes the path step a set, here of "a" to 3.
    object::eval_path(&parent, &calls[0].args[0], &three, PathStep{});
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ObjectTest, HooksThatCannotBeCalledRaise) {
    // A hook field that is no function is refused while the object is being made.
    EXPECT_EQ(test::error_of([&] { make_object(block_of({sw("on-change*"), i(1)})); }),
              ErrorId::script_bad_field_set);

    // A function of the wrong arity passes the make and is refused only when a field is set.
    const Cell two_args = func_of({w("word"), w("old")}, {});
    const Cell narrow = make_object(block_of({sw("a"), i(1), sw("on-change*"), two_args}));
    EXPECT_EQ(set_field(narrow, "a", i(2)), ErrorId::script_invalid_obj_evt);
    EXPECT_TRUE(calls.empty()) << "a hook of another arity is never called";

    // Words after /local do not count towards the arity, so this hook is accepted as one of three
    // arguments.
    const Cell hook = func_of({w("word"), w("old"), w("new"), ref("local"), w("x")}, {});
    const Cell obj = make_object(block_of({sw("a"), i(1), sw("on-change*"), hook}));
    *const_cast<Cell*>(object::select_field(obj, w("on-change*"))) = i(5);
    // The hook cell was overwritten in place, past the normal set, so the handlers from the make
    // still announce a hook. The set must look at the field's present value and raise on finding
    // an integer.
    EXPECT_EQ(set_field(obj, "a", i(2)), ErrorId::script_invalid_obj_evt);
}

TEST_F(ObjectTest, SetFieldsFromBlocksObjectsAndSingleValues) {
    const Cell obj = make_object(block_of({sw("a"), i(1), sw("b"), i(2)}));
    // The block has one value for two fields: "a" takes 7 and "b", left without a value, becomes
    // none.
    object::set_fields(obj, block_of({i(7)}), {});
    EXPECT_EQ(field(obj, "a").w2, 7u);
    EXPECT_EQ(field(obj, "b").type(), Type::none);

    // Values are stored unevaluated, so "a" receives the word none and not a none! value. That
    // lets the next call show that "a" was skipped while "b" went from 8 to 9.
    object::set_fields(obj, block_of({w("none"), i(8)}), {});
    object::set_fields(obj, block_of({none_cell, i(9)}), object::SetFlags{false, false, true});
    EXPECT_EQ(field(obj, "b").w2, 9u);
    EXPECT_EQ(field(obj, "a").type(), Type::word) << "with /some a none! value leaves the field";

    // The unset value stands second, so if values were written as they were checked, "a" would
    // already hold 1 when the error came.
    EXPECT_EQ(test::error_of([&] { object::set_fields(obj, block_of({i(1), unset_cell}), {}); }),
              ErrorId::script_need_value);
    EXPECT_EQ(field(obj, "a").type(), Type::word) << "checks come before any change";

    // An object source is matched by field name: "b" takes 4, "a" keeps its value, and "z", which
    // matches no field, raises nothing.
    object::set_fields(obj, make_object(block_of({sw("b"), i(4), sw("z"), i(0)})), {});
    EXPECT_EQ(field(obj, "b").w2, 4u);
    // A value that is neither block nor object goes into both fields.
    object::set_fields(obj, i(6), {});
    EXPECT_EQ(field(obj, "a").w2, 6u);
    EXPECT_EQ(field(obj, "b").w2, 6u);
}

TEST_F(ObjectTest, PathsSelectAndPut) {
    const Cell obj = make_object(block_of({sw("a"), i(1)}));
    Cell parent = obj;
    // The upper-case key finds the field "a", so paths ignore case.
    const Cell key = w("A");
    EXPECT_EQ(object::eval_path(&parent, &key, nullptr, PathStep{})->w2, 1u);

    const Cell missing = w("zz");
    // eval_path takes a parent it may change, so each call works on its own copy of the object.
    auto get = [&](PathStep step) {
        return test::error_of([&] {
            Cell p = obj;
            object::eval_path(&p, &missing, nullptr, step);
        });
    };
    // The flags decide what a missing field means: unset_path by default, invalid_path with the
    // last flag alone, and no error with the last two together.
    EXPECT_EQ(get(PathStep{}), ErrorId::script_unset_path);
    EXPECT_EQ(get(PathStep{nullptr, 0, false, false, true}), ErrorId::script_invalid_path);
    EXPECT_EQ(get(PathStep{nullptr, 0, false, true, true}), std::nullopt);
    // A key that is not a word gives invalid_path even with the default flags.
    const Cell number = i(3);
    EXPECT_EQ(test::error_of([&] {
                  Cell p = obj;
                  object::eval_path(&p, &number, nullptr, PathStep{});
              }),
              ErrorId::script_invalid_path);

    Cell target = obj;
    const Cell five = i(5);
    object::put(&target, &key, &five, false);
    EXPECT_EQ(field(obj, "a").w2, 5u);
    // put changes existing fields only; a missing one raises and is not added.
    EXPECT_EQ(test::error_of([&] {
                  Cell t = obj;
                  object::put(&t, &missing, &five, false);
              }),
              ErrorId::script_unset_path);
    EXPECT_EQ(test::error_of([&] {
                  Cell t = obj;
                  object::select(&t, &five, FindRefinements{});
              }),
              ErrorId::script_invalid_type);
}

TEST_F(ObjectTest, ReflectBodyWordsAndChangedMarks) {
    const Cell obj = make_object(block_of({sw("a"), lw("x"), sw("b"), i(2)}));
    const Cell body_word = w("body"), events_word = w("events?"), bogus = w("bogus");
    Cell body = obj;
    object::reflect(&body, &body_word);
    // Two fields give four cells, a set-word and a value for each.
    ASSERT_EQ(length(body), 4u);
    EXPECT_EQ(block::cell_at(body, 0)->type(), Type::set_word);
    EXPECT_EQ(block::cell_at(body, 1)->type(), Type::lit_word) << "a word value shows as a lit-word";

    Cell changed = obj;
    object::reflect(&changed, words::changed);
    EXPECT_EQ(length(changed), 0u) << "make clears the marks";
    ASSERT_FALSE(set_field(obj, "b", i(3)));
    // reflect replaced this cell with a block of words, so the object has to be copied in again
    // before the next query.
    changed = obj;
    object::reflect(&changed, words::changed);
    ASSERT_EQ(length(changed), 1u);
    EXPECT_EQ(symbol::name(block::cell_at(changed, 0)->w2), "b");

    Cell events = obj;
    object::reflect(&events, &events_word);
    EXPECT_EQ(events.type(), Type::logic);
    EXPECT_EQ(events.w1, 0u);
    EXPECT_EQ(test::error_of([&] {
                  Cell v = obj;
                  object::reflect(&v, &bogus);
              }),
              ErrorId::internal_not_done);
}

TEST_F(ObjectTest, DerivedObjectsGetTheirOwnFunctionsAndSeries) {
    // The body is the single word "a", whose w1 shows which object the method is bound to.
    const Cell method = func_of({}, {w("a")});
    const Cell proto = make_object(block_of({sw("a"), i(1), sw("f"), method, sw("s"), block_of({i(1)})}));
    // An empty spec is enough to trigger the copying: the derived object adds nothing, yet its
    // method and series are its own.
    const Cell derived = make_object(block_of({}), &proto);

    const Cell f1 = field(proto, "f");
    const Cell f2 = field(derived, "f");
    EXPECT_NE(f1.w3, f2.w3) << "a fresh function";
    const Cell body1 = *function::record_cell(f1, function::record::body);
    const Cell body2 = *function::record_cell(f2, function::record::body);
    EXPECT_EQ(block::cell_at(body2, 0)->w1, derived.w1) << "its body is bound to the derived object";
    EXPECT_NE(block::cell_at(body1, 0)->w1, derived.w1) << "the prototype's function is left alone";
    // The code cell starts unset in the new function, as the code belongs to the body it was made
    // from.
    EXPECT_EQ(function::record_cell(f2, function::record::code)->type(), Type::unset);
    EXPECT_NE(field(proto, "s").w2, field(derived, "s").w2) << "series fields are copied";

    Cell copy = proto;
    Cell result;
    // Unlike deriving, a plain copy leaves the series shared, so a change made through one object
    // shows in the other.
    object::copy(&copy, &result, nullptr, false, nullptr);
    EXPECT_EQ(field(result, "s").w2, field(proto, "s").w2) << "a shallow copy shares series";
    // An object has no part to copy, so a part argument is refused.
    const Cell part = i(1);
    EXPECT_EQ(test::error_of([&] {
                  Cell c = proto;
                  Cell r;
                  object::copy(&c, &r, &part, false, nullptr);
              }),
              ErrorId::script_invalid_refine_arg);
}

// A method copied for a derived object shares a body of words and plain values with the
// method it copies, held by its shared context alone through collections; the body read from
// it is then the body of a function of its own, bound to its object and its own context,
// which the object's field holds from then on and no other method sees. A body holding a
// series literal is copied as before.
TEST_F(ObjectTest, DerivedMethodsShareAPlainBodyUntilItIsRead) {
    // Two kinds of body: one of plain words, which can be shared, and one with a nested block,
    // which cannot.
    const Cell method = func_of({w("d")}, {w("a"), w("d")});
    const Cell with_block = func_of({}, {block_of({w("a")})});
    // The prototype sits in a cell of the roots block, so a collection finds it there until the
    // cell is set to none.
    Cell* kept = series_buffer::append_cell(roots::block());
    *kept = make_object(block_of({sw("a"), i(1), sw("f"), method, sw("g"), with_block}));
    Cell* derived[2];
    for (Cell*& d : derived) {
        // The first pass compares d with itself and gives a: 2; the second finds another cell and
        // gives a: 3. The values tell the two objects apart when "a" is read through a method
        // body.
        d = series_buffer::append_cell(roots::block());
        *d = make_object(block_of({sw("a"), i(d == derived[0] ? 2 : 3)}), kept);
    }
    EXPECT_TRUE(function::is_shared_method(field(*derived[0], "f")));
    EXPECT_FALSE(function::is_shared_method(field(*derived[0], "g")));
    *kept = none_cell;
    // With the prototype dropped, the filler allocations and repeated collections would reclaim or
    // move the shared body if the derived methods did not keep it reachable.
    for (int round = 0; round < 3; ++round) {
        for (int j = 0; j < 2000; ++j) memory::alloc_bytes(64);
        gc::recycle();
    }

    // f0 is taken before the body is read and own0 after it. Reading the record through f0 is what
    // gives the field its own function, so the order matters; f0 itself stays a copy of the shared
    // form.
    const Cell f0 = field(*derived[0], "f");
    const Cell body0 = *function::record_cell(f0, function::record::body);
    const Cell own0 = field(*derived[0], "f");
    EXPECT_FALSE(function::is_shared_method(own0)) << "the field holds a function of its own";
    EXPECT_TRUE(function::is_shared_method(field(*derived[1], "f")));
    ASSERT_EQ(length(body0), 2u);
    EXPECT_EQ(block::cell_at(body0, 0)->w1, derived[0]->w1) << "bound to its object";
    EXPECT_EQ(context::get_word(*block::cell_at(body0, 0))->w2, 2u);
    EXPECT_EQ(block::cell_at(body0, 1)->w1, as_function(own0).context) << "and to its own context";
    EXPECT_EQ(function::record_cell(f0, function::record::body)->w2, body0.w2) << "kept from then on";
    EXPECT_EQ(function::record_cell(own0, function::record::body)->w2, body0.w2);

    *series_buffer::append_cell(body0) = i(9);
    // body0 now has a third cell. The second object's method is first read here and must still
    // give two cells, with "a" giving 3.
    const Cell f1 = field(*derived[1], "f");
    const Cell body1 = *function::record_cell(f1, function::record::body);
    ASSERT_EQ(length(body1), 2u) << "a change to one body reaches no other";
    EXPECT_EQ(context::get_word(*block::cell_at(body1, 0))->w2, 3u);
    EXPECT_EQ(block::cell_at(body1, 1)->w1, as_function(field(*derived[1], "f")).context);
}

// Such a method is no series: an object made from a prototype holding it takes the one
// series of its context, of its two cells and its values. Its record reads from its shared
// context: the body's cell alone, every other cell unset!, the parameter cache the shared
// body's (for all the methods sharing it). Once something writes a record cell (as make op!
// writes one), the method is a function of its own, which the field holds and any copy of
// the shared form finds, with the parameter cache as it was, and collections that move its
// series change none of it.
TEST_F(ObjectTest, AMethodInTheSharedFormHoldsNoSeries) {
    const Cell method = func_of({w("d")}, {w("a"), w("d")});
    Cell* kept = series_buffer::append_cell(roots::block());
    *kept = make_object(block_of({sw("a"), i(1), sw("f"), method}));
    // This first derived object brings the shared context into being, so the counts taken below
    // see only what one more object costs.
    Cell* first = series_buffer::append_cell(roots::block());
    *first = make_object(block_of({sw("a"), i(2)}), kept);
    Cell* derived = series_buffer::append_cell(roots::block());
    // The spec is built before the counts are read, so its own series is not part of the
    // difference.
    const Cell spec = block_of({sw("a"), i(3)});
    const u32 nodes = memory::stats().nodes_used;
    const u64 bytes = gc::stats().bytes_in_use;
    *derived = make_object(spec, kept);
    EXPECT_EQ(memory::stats().nodes_used - nodes, 1u) << "the object's context holding its values";
    // Four cells: two for the context itself and one value each for "a" and "f". A method with a
    // series of its own would raise both counts.
    EXPECT_EQ(gc::stats().bytes_in_use - bytes, sizeof(Buffer) + 4 * sizeof(Cell));

    const Cell f = field(*derived, "f");
    ASSERT_TRUE(function::is_shared_method(f));
    EXPECT_EQ(f.w3, derived->w1) << "it names its object";
    EXPECT_EQ(f.w1, field(*first, "f").w1) << "and the context shared with the other copies";
    EXPECT_EQ(context::kind_of(as_function(f).context), context::kind::function);
    // record_value reads without giving the method a function of its own; record_cell, used
    // further down, does.
    EXPECT_EQ(function::record_value(f, function::record::op_function).type(), Type::unset);
    const Cell cache = function::record_value(f, function::record::spec_cache);
    EXPECT_EQ(cache.type(), Type::function) << "names the method it copies";

    // The shared form goes through a collection before the write below, and the function made by
    // that write goes through another.
    for (int j = 0; j < 2000; ++j) memory::alloc_bytes(64);
    gc::recycle();
    *function::record_cell(f, function::record::op_function) = f;
    for (int j = 0; j < 2000; ++j) memory::alloc_bytes(64);
    gc::recycle();

    // The write went through the copy f, yet the object's field must now hold the new function.
    const Cell own = field(*derived, "f");
    ASSERT_FALSE(function::is_shared_method(own));
    ASSERT_NE(function::resolved(f), nullptr);
    EXPECT_EQ(function::resolved(f)->w3, own.w3) << "a copy of the shared form finds it";
    EXPECT_TRUE(function::is_shared_method(field(*first, "f"))) << "the other copies are left as they are";
    EXPECT_EQ(function::record_value(own, function::record::op_function).w3, f.w3);
    EXPECT_EQ(function::record_value(own, function::record::second).type(), Type::unset);
    // The parameter cache still names the same function as before the write, so it was carried
    // over and not rebuilt.
    EXPECT_EQ(function::record_value(own, function::record::spec_cache).w3, cache.w3);
    EXPECT_EQ(context::owner_slot(as_function(own).context).w3, own.w3) << "its context names it";
    EXPECT_EQ(as_context(context::cell_of(as_function(own).context)).values, 0u) << "not running";
    // f is still a cell of the shared form; asking it for the body must lead to the new function's
    // body, not to the shared one.
    const Cell body = *function::record_cell(f, function::record::body);
    ASSERT_EQ(length(body), 2u);
    EXPECT_EQ(context::get_word(*block::cell_at(body, 0))->w2, 3u) << "bound to its object";
    EXPECT_EQ(block::cell_at(body, 1)->w1, as_function(own).context) << "and to its own context";
}

TEST_F(ObjectTest, AFieldOwnsWhatItHoldsForTheObjectAsMade) {
    const Cell hook = func_of({w("owner"), w("word"), w("target"), w("action"), w("new"), w("index"), w("part")}, {});
    const Cell proto = make_object(block_of({sw("b"), block_of({i(1)}), sw("on-deep-change*"), hook}));
    // The field is stored while the derived object still has its prototype's handlers.
    const Cell derived = make_object(block_of({sw("b"), block_of({i(2)})}), &proto);
    // With its own handler block, the derived object is told apart from its prototype when an
    // owner is looked up.
    ASSERT_NE(derived.w3, proto.w3);
    const Cell made = field(derived, "b");
    ASSERT_NE(ownership::owner_of(made.w2), nullptr);
    EXPECT_EQ(ownership::owner_of(made.w2)->w1, derived.w1);
    EXPECT_EQ(ownership::owner_of(made.w2)->w3, derived.w3) << "the owner is recorded with its own handlers";

    // The outer block holds another block, to show that ownership reaches nested series and not
    // just the one stored in the field.
    const Cell nested = block_of({i(3)});
    const Cell stored = block_of({nested});
    ASSERT_FALSE(set_field(derived, "b", stored));
    EXPECT_EQ(ownership::owner_of(nested.w2)->w1, derived.w1);
    // The owner entry is a pair of cells: the object, then the word of the field through which the
    // series is held.
    EXPECT_EQ(symbol::name(ownership::owner_of(nested.w2)[1].w2), "b");
    EXPECT_EQ(ownership::owner_of(made.w2), nullptr) << "the value replaced is let go";

    // An object without on-deep-change* claims nothing.
    const Cell plain = make_object(block_of({sw("b"), none_cell, sw("on-change*"), func_of({w("w"), w("o"), w("n")}, {})}));
    const Cell loose = block_of({});
    ASSERT_FALSE(set_field(plain, "b", loose));
    EXPECT_EQ(ownership::owner_of(loose.w2), nullptr);
}

TEST_F(ObjectTest, CompareByFieldsUnderTheCycleGuard) {
    const Cell a = make_object(block_of({sw("x"), i(1)}));
    const Cell b = make_object(block_of({sw("x"), i(1)}));
    const Cell c = make_object(block_of({sw("x"), i(2)}));
    const Cell d = make_object(block_of({sw("x"), i(1), sw("y"), i(1)}));
    EXPECT_TRUE(compare_values(a, b, compare_code::equal));
    EXPECT_FALSE(compare_values(a, b, compare_code::same));
    // With equal shapes the values decide, 1 against 2; in the next line "d" is greater because it
    // has one field more.
    EXPECT_TRUE(compare_values(a, c, compare_code::lesser));
    EXPECT_TRUE(compare_values(d, a, compare_code::greater));
    // Each object now holds itself, so a comparison by fields would never end without the guard.
    // They still count as equal, and the guard is empty afterwards.
    ASSERT_FALSE(set_field(a, "x", a));
    ASSERT_FALSE(set_field(b, "x", b));
    EXPECT_TRUE(compare_values(a, b, compare_code::equal));
    EXPECT_EQ(cycle::depth(), 0u);
}

TEST_F(ObjectTest, ConstructTakesValuesAsTheyAre) {
    // Neighbouring set-words share the value that follows, so "a" and "b" both take yes, stored as
    // true. The word none becomes a none! value, and "d", with nothing after it, is none too.
    const Cell obj = object::construct(block_of({sw("a"), sw("b"), w("yes"), sw("c"), w("none"), sw("d")}), nullptr,
                                       false);
    EXPECT_EQ(field(obj, "a").type(), Type::logic);
    EXPECT_EQ(field(obj, "b").w1, 1u);
    EXPECT_EQ(field(obj, "c").type(), Type::none);
    EXPECT_EQ(field(obj, "d").type(), Type::none);
    // With the last argument true the conversion is left out, and yes stays a word.
    const Cell only = object::construct(block_of({sw("a"), w("yes")}), nullptr, true);
    EXPECT_EQ(field(only, "a").type(), Type::word);
}
