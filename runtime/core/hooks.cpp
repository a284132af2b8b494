/*
 * Defines the pointers through which lower layers call upwards, all empty until the owning layer
 * installs them. The two wrappers test their pointer before calling through it. The other pointers
 * get no test here, so code that uses one directly must check it or know that it is installed.
 */
#include "runtime/core/hooks.h"

#include "runtime/core/raise.h"

namespace zel::hooks {

// Null is a constant initialiser, so the pointers are already empty before any dynamic
// initialisation in other files can test or install them.
void (*eval_block)(const Cell& block, Cell& result) = nullptr;
void (*call_function)(const Cell& name, const Cell& function, const Cell* args, u32 count, u32 trace_class,
                      Cell& result) = nullptr;
void (*collect_call_words)(u32 depth, u32 end, const Cell& block) = nullptr;
Cell* (*stack_values)(u32 position) = nullptr;
bool (*call_open)() = nullptr;
Cell (*current_call_word)() = nullptr;
Cell (*current_param_word)(u32 index) = nullptr;
void (*error_raised)(const Cell& error) = nullptr;
void (*error_traced)(const Cell& error) = nullptr;
bool (*plan_body)(const Cell& function, const Cell& body) = nullptr;
bool (*run_plan)(const Cell& function, const Cell& body) = nullptr;
Cell (*make_routine)(const Cell& spec_and_code) = nullptr;
bool (*entry_serves)(const Cell& made) = nullptr;
void (*read_pending_body)(const Cell& function) = nullptr;
Cell (*make_error)(ErrorId id, const Cell* arg1, const Cell* arg2, const Cell* arg3) = nullptr;
void (*object_changed)(const Cell& owner, const Cell& word, const Cell& old_value, const Cell& new_value) = nullptr;
void (*field_stored)(const Cell& owner, u32 index, const Cell& old_value) = nullptr;
bool (*compare_values)(const Cell& value1, const Cell& value2, i32 code) = nullptr;
u32 (*added_currency_index)(const char* code) = nullptr;
bool (*added_currency_code)(u32 index, char* code) = nullptr;
u32 (*canonical_symbol)(u32 symbol) = nullptr;
bool (*native_event_field)(const Cell& event, u32 field, Cell& result) = nullptr;
bool (*send_event)(const Cell& event, bool queued) = nullptr;
ViewRoutine view_entries[static_cast<u32>(ViewEntry::count)] = {};
void (*read_clipboard)(Cell& result) = nullptr;
void (*write_clipboard)(const Cell& data, Cell& result) = nullptr;
void (*display_wait)(double seconds) = nullptr;

void run(const Cell& block, Cell& result) {
    // raise does not return, so the null pointer is never called. It also works this early,
    // because it tests its own hooks and throws with a none value when no error can be built.
    if (!hooks::eval_block) raise(ErrorId::internal_not_done);
    hooks::eval_block(block, result);
}

Cell call(const Cell& name, const Cell& function, const Cell* args, u32 count, u32 trace_class) {
    if (!hooks::call_function) raise(ErrorId::internal_not_done);
    // Preset so that the caller gets unset if the hook writes no value; run leaves its caller's
    // cell as it was.
    Cell result = unset_cell;
    hooks::call_function(name, function, args, count, trace_class, result);
    return result;
}

}  // namespace zel::hooks
