/*
 * Computes at compile time a slot number for every field in standard-fields.def, and uses those
 * numbers to read and write the live `system` object. Start-up runs in order: init builds the
 * prototypes and roots one cell per reference, then adopt_system stores the finished system object
 * in its waiting cell and installs the two currency hooks. From then on lookups go through
 * system_value, which walks a path of fields one object at a time and gives null as soon as a step
 * fails. The shared state is `refs`, a set of pointers to rooted cells, which reset empties.
 */
#include "runtime/datatypes/standard.h"

#include <algorithm>
#include <string_view>

#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/core/money-word.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/error-catalog.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/roots.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"

namespace zel::standard {

References refs{};

namespace {

// The class id of the object a record describes (records without a fixed class: 0).
constexpr u32 class_of_record(std::string_view record) {
    // A record given a class here needs a matching branch in record_object. Without one,
    // misplaced_system_field finds no object for it and reports the record's first field.
    if (record == "system") return class_id::system;
    if (record == "state") return class_id::state;
    if (record == "callbacks") return class_id::callbacks;
    if (record == "locale") return class_id::locale;
    if (record == "currencies") return class_id::currencies;
    if (record == "options") return class_id::options;
    if (record == "script") return class_id::script;
    if (record == "standard") return class_id::standard;
    if (record == "tools") return class_id::tools;
    if (record == "tool_options") return class_id::tool_options;
    if (record == "debug") return class_id::debug;
    if (record == "profile") return class_id::profile;
    return 0;
}

struct FieldInfo {
    const char* record;
    const char* name;
    u32 index;
    u32 class_id;  // of the object the record describes, as class_of_record gives it
};

// Each table entry expands to +1, so three entries give 0 +1 +1 +1 = 3. The constructor below
// includes the same list, which is why its rows fill the array exactly.
constexpr u32 field_count = 0
#define ZEL_STANDARD_FIELD(record, name, text) +1
#include "runtime/datatypes/standard-fields.def"
#undef ZEL_STANDARD_FIELD
    ;

// Slot indexes count from 0 within each record, in the order of the table.
struct Fields {
    FieldInfo table[field_count]{};
    constexpr Fields() {
        u32 i = 0;
        const char* record = nullptr;
        u32 next = 0;
        auto add = [&](const char* r, const char* name) {
            // Numbering restarts whenever the record differs from the previous entry's: rows
            // system, system, state get 0, 1, 0. The entries of one record must therefore stay
            // together in the list, since a record resumed later would start again at 0.
            if (!record || std::string_view(record) != r) next = 0;
            record = r;
            table[i++] = FieldInfo{r, name, next++, class_of_record(r)};
        };
#define ZEL_STANDARD_FIELD(record, name, text) add(#record, text);
#include "runtime/datatypes/standard-fields.def"
#undef ZEL_STANDARD_FIELD
    }
};

constexpr Fields fields{};

// Builds an object whose fields are the table rows of `record`, all none, added in table order.
// The class id is passed in because class_of_record gives 0 for the records built this way.
Cell prototype(std::string_view record, u32 class_id) {
    const Cell obj = object::init_empty(8);
    for (const FieldInfo& f : fields.table) {
        if (record != f.record) continue;
        const Cell word{header_of(Type::word), 0, symbol::intern_cstring(f.name), context::no_index};
        context::put_value(obj.w1, word, none_cell);
    }
    return object::make_value(obj.w1, class_id, 0);
}

// The result points into the root block itself, so what `refs` holds is good only while that
// block's cells stay where they are.
Cell* root_cell(const Cell& value) {
    Cell* cell = series_buffer::append_cell(roots::block());
    *cell = value;
    return cell;
}

}  // namespace

// The enum value is used directly as the row number, so Field must list its values in the table's
// order.
u32 index_of(Field f) { return fields.table[static_cast<u32>(f)].index; }

void init() {
    const Cell errors = error_catalog::build();
    const Cell error = prototype("error", class_id::error);
    const Cell port = prototype("port", class_id::port);
    const Cell url_parts = prototype("url_parts", class_id::url_parts);
    const Cell schemes{header_of(Type::block), 0, memory::alloc_cells(10), 0};
    refs.errors = root_cell(errors);
    refs.error = root_cell(error);
    refs.port = root_cell(port);
    refs.url_parts = root_cell(url_parts);
    refs.schemes = root_cell(schemes);
    refs.stack_trace = root_cell(Cell{header_of(Type::integer), 0, 1, 0});
    // The system cell is rooted early, holding none. Until adopt_system fills it, system_value
    // fails at the first step of a path, because none is not an object.
    refs.system = root_cell(none_cell);
}

void reset() {
    // Only the pointers go; cells already appended to the root block are not removed here. The
    // currency hooks stay installed but then answer 0 and false, because system_value gives null
    // without a system cell.
    refs = References{};
}

bool ready() { return refs.errors != nullptr; }

namespace {

// The object a record describes, as `system` holds it.
const Cell* record_object(std::string_view record) {
    if (record == "system") return refs.system;
    if (record == "state") return system_value({Field::system_state});
    if (record == "callbacks") return system_value({Field::system_state, Field::state_callbacks});
    if (record == "locale") return system_value({Field::system_locale});
    if (record == "currencies") return system_value({Field::system_locale, Field::locale_currencies});
    if (record == "options") return system_value({Field::system_options});
    if (record == "script") return system_value({Field::system_script});
    if (record == "standard") return system_value({Field::system_standard});
    if (record == "tools") return system_value({Field::system_tools});
    if (record == "tool_options") return system_value({Field::system_tools, Field::tools_options});
    if (record == "debug") return system_value({Field::system_tools, Field::tools_options, Field::tool_options_debug});
    if (record == "profile") return system_value({Field::system_tools, Field::tools_options, Field::tool_options_profile});
    return nullptr;
}

// A code a script appended to system/locale/currencies/list: its position in the list.
u32 added_currency_index(const char* code) {
    const Cell* found = system_value({Field::system_locale, Field::locale_currencies, Field::currencies_list});
    if (!found || !found->is(Type::block)) return 0;
    const Cell list = *found;
    const u32 n = std::min(series::buffer_length(list), money_word::currency_limit);
    // Starts after the built-in currencies and stops at currency_limit, so later entries are not
    // found. The list is read afresh on every call, which lets codes appended after start-up be
    // seen.
    for (u32 i = money_word::currency_count; i < n; ++i) {
        const Cell item = *block::cell_at(list, i);
        if (!item.is(Type::word)) continue;
        const std::string_view name = symbol::name(as_word(item).symbol);
        u32 k = 0;
        while (k < 3 && name.size() == 3 && (name[k] & ~0x20) == (code[k] & ~0x20)) ++k;
        // Positions count from 1, leaving 0 free to mean not found: a match at cell i =
        // currency_count answers currency_count + 1. Clearing bit 0x20 makes the comparison ignore
        // case, as 'e' (0x65) and 'E' (0x45) both become 0x45.
        if (k == 3) return i + 1;
    }
    return 0;
}

// The reverse of added_currency_index: `index` counts from 1, and `code` needs room for four
// bytes, three letters in upper case and a closing zero. When it answers false, `code` has not
// been touched.
bool added_currency_code(u32 index, char* code) {
    const Cell* found = system_value({Field::system_locale, Field::locale_currencies, Field::currencies_list});
    if (!found || !found->is(Type::block) || index > series::buffer_length(*found)) return false;
    const Cell item = *block::cell_at(*found, index - 1);
    if (!item.is(Type::word)) return false;
    const std::string_view name = symbol::name(as_word(item).symbol);
    if (name.size() != 3) return false;
    for (u32 k = 0; k < 3; ++k) code[k] = static_cast<char>(name[k] >= 'a' && name[k] <= 'z' ? name[k] - 32 : name[k]);
    code[3] = 0;
    return true;
}

}  // namespace

// Needs init to have run, since it writes through the rooted cell that refs.system already points
// to.
void adopt_system(const Cell& system) {
    *refs.system = system;
    hooks::added_currency_index = added_currency_index;
    hooks::added_currency_code = added_currency_code;
}

// Gives the name of the first field whose slot in the live system object disagrees with the table,
// or null when all agree. field_value trusts the table's index for any object with the expected
// class id, so a mismatch here means such lookups would read the wrong slot. Records without a
// class are skipped.
const char* misplaced_system_field() {
    for (const FieldInfo& f : fields.table) {
        if (f.class_id == 0) continue;
        const Cell* obj = record_object(f.record);
        // The class and the field count are tested before word_at reads the slot, so an object
        // with too few fields is reported and not read past its end.
        if (!obj || !obj->is(Type::object) || as_object(*obj).class_id != f.class_id ||
            f.index >= object::field_count(*obj))
            return f.name;
        const Cell word = *context::word_at(as_object(*obj).context, f.index);
        if (symbol::canonical_id(as_word(word).symbol) != symbol::canonical_id(symbol::intern_cstring(f.name)))
            return f.name;
    }
    return nullptr;
}

// The field of an object: by its index in the object the start-up built (known by its
// class id), by its name in any other object put in its place; null when it has none.
const Cell* field_value(const Cell& obj, Field f) {
    const FieldInfo& info = fields.table[static_cast<u32>(f)];
    if (!obj.is(Type::object)) return nullptr;
    u32 index = info.index;
    if (as_object(obj).class_id != info.class_id) {
        const i32 found = context::find_symbol(as_object(obj).context, symbol::intern_cstring(info.name), true);
        if (found < 0) return nullptr;
        index = static_cast<u32>(found);
    }
    // This bound covers both ways of finding the index, including an object with the right class
    // id but fewer fields than the table expects.
    if (index >= object::field_count(obj)) return nullptr;
    return object::values_head(obj) + index;
}

// Each field in the path must belong to the record that the previous step reached, as in
// system_state then state_callbacks. The result points into the object's own values and is not a
// copy; an empty path gives the system cell itself.
const Cell* system_value(std::initializer_list<Field> path) {
    if (!refs.system) return nullptr;
    const Cell* at = refs.system;
    for (Field f : path) {
        at = field_value(*at, f);
        if (!at) return nullptr;
    }
    return at;
}

bool set_system_value(std::initializer_list<Field> path, const Cell& value) {
    Cell* at = const_cast<Cell*>(system_value(path));
    // Overwrites the slot in place, without telling any owner. When the path breaks, nothing is
    // written and the answer is false.
    if (at) *at = value;
    return at != nullptr;
}

Cell stack_trace() {
    const Cell* depth = system_value({Field::system_state, Field::state_stack_trace});
    // Falls back to the integer cell made by init while the system object is absent or lacks the
    // field, so init must have run before this is called.
    return depth ? *depth : *refs.stack_trace;
}

}  // namespace zel::standard
