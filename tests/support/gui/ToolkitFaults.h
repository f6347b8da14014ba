#pragma once
// A window test fails on every fault the toolkit reports: a failed check of
// the class library (its assertion) and a critical message or warning of the
// widget library under it (GTK, GDK, GObject, GLib), which would otherwise
// only scroll past on the error output. Each becomes a failure of the test
// that raised it, with its place and text.
namespace m4tr::test
{
// Installs both catchers; once per test program, before the toolkit starts.
void CatchToolkitFaults();
} // namespace m4tr::test
