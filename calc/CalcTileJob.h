#pragma once
// Runs a calculation of our own, piece by piece, on the tile thread
// manager's workers: the manager calls one registered function per item
// list, so the pieces reach it through this adapter, whose item lists carry
// only the piece's number. The calculation keeps its pieces' data itself.
#include <atomic>
#include <functional>
#include <utility>

#include "host/FunctionCalls.h"

class CCalcTileJob final : public IQelFunc
{
public:
    // Works on one piece; false stops the run (the piece has reported why,
    // or the calculation was aborted and says nothing).
    using Body = std::function<bool(int item)>;

    explicit CCalcTileJob(Body body) : m_Body(std::move(body)) {}

    // Reads the piece number (item 0, an int) and runs the body, unless an
    // earlier piece stopped the run. Always true for a well-formed list: a
    // stop is this job's to report, not the thread manager's, whose report
    // would add a failure to an abort that should stay silent.
    bool CallFunction(CVar* pArgs, CVar* pRval) override;
    const CVarList* GetArgPrototype() const override { return nullptr; }

    [[nodiscard]] bool Stopped() const { return m_Stopped.load(); }

private:
    Body m_Body;
    std::atomic<bool> m_Stopped{false};
};

// Runs body(0) .. body(nItems - 1) on the thread manager's workers (as many
// as its settings allow), handed out in that order. Pieces not started when
// one returns false are skipped. True when every piece returned true and the
// manager ran them all; nItems 0 is true at once.
[[nodiscard]] bool calc_RunTileJobs(int nItems, const CCalcTileJob::Body& body);
