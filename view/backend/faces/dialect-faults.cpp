/*
 * Looks the quiet flag up afresh on each call, and prints a fault by building an error value,
 * forming its report in a buffer and passing that text to the print hooks.
 */
#include "view/backend/faces/dialect-faults.h"

#include "runtime/core/cell-views.h"
#include "runtime/datatypes/error.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/io/print-hooks.h"

namespace zel::gui {

bool silent() {
    const Cell* flag = standard::system_value({standard::Field::system_view, standard::Field::view_silent_q});
    // A flag that is missing or not a logic value counts as off.
    return flag && flag->is(Type::logic) && as_logic(*flag).value;
}

void print_error(ErrorId id, const Cell& argument) {
    const Cell err = error::create(id, &argument, nullptr, nullptr);
    Output out;
    error::report(err, out, -1);
    stdio::run_print_hooks(out.value(), true);
}

}  // namespace zel::gui
