// The handle table: handles are never addresses, a handle dies with its
// object and is never found again (not even when its slot is reused), a
// handle of another kind or a made-up value finds nothing, and lookups on
// other threads see either the live object or nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/HandleTable.h"

using m4tr::Handle_Find;
using m4tr::Handle_Issue;
using m4tr::Handle_Release;
using m4tr::HandleKind;

namespace
{
struct Object
{
    int Value = 0;
    std::atomic<uint64_t> Slot{0};
    ~Object() { Handle_Release(Slot); }
    uint64_t Handle(HandleKind kind = HandleKind::Var) { return Handle_Issue(this, kind, Slot); }
};

TEST(HandleTable, AHandleIsStableNamesItsObjectAndIsNoAddress)
{
    Object a, b;
    const uint64_t ha = a.Handle();
    ASSERT_NE(ha, 0u);
    EXPECT_EQ(a.Handle(), ha);
    EXPECT_NE(b.Handle(), ha);
    EXPECT_NE(ha, reinterpret_cast<uintptr_t>(&a));
    EXPECT_EQ(Handle_Find(ha, HandleKind::Var), &a);
    EXPECT_EQ(Handle_Find(b.Handle(), HandleKind::Var), &b);
    EXPECT_EQ(Handle_Issue(nullptr, HandleKind::Var, b.Slot), b.Handle()); // the slot answers first
    std::atomic<uint64_t> none{0};
    EXPECT_EQ(Handle_Issue(nullptr, HandleKind::Var, none), 0u);
}

TEST(HandleTable, ForgedWrongKindAndDeadHandlesFindNothing)
{
    Object tile;
    const uint64_t hTile = tile.Handle(HandleKind::Tile);
    uint64_t dead = 0;
    {
        Object gone;
        dead = gone.Handle();
        ASSERT_EQ(Handle_Find(dead, HandleKind::Var), &gone);
    }
    const uint64_t cases[] = {0,
                              0x1234,
                              ~uint64_t{0},
                              reinterpret_cast<uintptr_t>(&tile),
                              dead,
                              hTile & 0xFFFFFFFFu,             // the slot without its tag
                              hTile + (uint64_t{1} << 40)};   // another generation
    for (uint64_t h : cases)
    {
        EXPECT_EQ(Handle_Find(h, HandleKind::Var), nullptr) << std::hex << h;
        EXPECT_EQ(Handle_Find(h, HandleKind::Tile), nullptr) << std::hex << h;
    }
    EXPECT_EQ(Handle_Find(hTile, HandleKind::Var), nullptr);
    EXPECT_EQ(Handle_Find(hTile, HandleKind::Tile), &tile);
}

TEST(HandleTable, AReusedSlotNeverAnswersAnOldHandle)
{
    // Enough objects die for freed slots to be taken again.
    std::vector<uint64_t> old;
    for (int round = 0; round < 4; ++round)
    {
        std::vector<std::unique_ptr<Object>> objects(3000);
        for (auto& p : objects)
        {
            p = std::make_unique<Object>();
            old.push_back(p->Handle());
        }
    }
    std::vector<std::unique_ptr<Object>> live(3000);
    for (auto& p : live)
        p = std::make_unique<Object>();
    for (auto& p : live)
        ASSERT_EQ(Handle_Find(p->Handle(), HandleKind::Var), p.get());
    for (uint64_t h : old)
        ASSERT_EQ(Handle_Find(h, HandleKind::Var), nullptr);
}

TEST(HandleTable, SlotsFreedAtASteadyPaceAreTakenAgain)
{
    // Round after round of objects made and destroyed: the freed slots come
    // back (the table stops growing) and none comes back while in use.
    const auto slotOf = [](uint64_t handle) { return static_cast<uint32_t>(handle); };
    uint32_t highestEarly = 0;
    uint32_t highestLate = 0;
    for (int round = 0; round < 40; ++round)
    {
        std::vector<std::unique_ptr<Object>> objects(2500);
        for (auto& p : objects)
        {
            p = std::make_unique<Object>();
            uint32_t& highest = round < 20 ? highestEarly : highestLate;
            highest = std::max(highest, slotOf(p->Handle()));
        }
        for (auto& p : objects)
            ASSERT_EQ(Handle_Find(p->Handle(), HandleKind::Var), p.get()) << "round " << round;
    }
    EXPECT_LE(highestLate, highestEarly);
}

TEST(HandleTable, LookupsOnOtherThreadsSeeTheObjectOrNothing)
{
    Object keeper;
    const uint64_t hKeeper = keeper.Handle();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> churned{0};
    std::atomic<int> wrong{0};
    std::thread churn([&] {
        while (!stop)
        {
            Object o;
            churned.store(o.Handle());
        }
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 200000; ++i)
            {
                if (Handle_Find(hKeeper, HandleKind::Var) != &keeper)
                    ++wrong;
                // A churned object is found alive or not at all; a found one
                // is never the keeper.
                if (Handle_Find(churned.load(), HandleKind::Var) == &keeper)
                    ++wrong;
            }
        });
    for (auto& r : readers)
        r.join();
    stop = true;
    churn.join();
    EXPECT_EQ(wrong.load(), 0);
}
} // namespace
