#pragma once
// A modal dialog whose fields are filled from the caller's values and, after
// OK, copied back into them.
#include "platform/MessageBox.h"

// Runs the dialog modally. fields(copy) names each field that goes into the
// dialog before it shows and comes back after OK, as copy(the dialog's
// field, the caller's value); prepare runs after the fields went in.
template <class Dlg, class Fields, class Prepare> bool AskModal(Dlg& dlg, Fields fields, Prepare prepare)
{
    fields([](auto& in, const auto& answer) { in = answer; });
    prepare();
    if (dlg.DoModal() != platform::IDOK)
        return false;
    fields([](const auto& in, auto& answer) { answer = in; });
    return true;
}

template <class Dlg, class Fields> bool AskModal(Dlg& dlg, Fields fields)
{
    return AskModal(dlg, fields, [] {});
}
