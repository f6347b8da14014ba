/*
 * Checks a raw item buffer from setup to use: sizing it, reaching items by index, copying it
 * whole, and carrying it as the data of a variable. An ErrorRecorder at the top of each test
 * collects the reported texts, so a test can tell a refusal that is reported from one that is
 * silent. Only the last test registers the data types, since it reaches the buffer through CVar
 * and the factory.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "DataTypesOnce.h"
#include "support/ErrorRecorder.h"
#include "vars/CBufferWrap.h"
#include "vars/CVar.h"

using m4tr::test::ErrorRecorder;

TEST(CBufferWrap, InitRefusesBadSizesAndASecondInit)
{
    ErrorRecorder errors;
    CBufferWrap b;
    EXPECT_FALSE(b.Init(0, 4));
    EXPECT_FALSE(b.Init(2, -1));
    ASSERT_TRUE(b.Init(3, 7));
    EXPECT_FALSE(b.Init(3, 7));
    // The refused second Init leaves the first layout alone: 3 items of 7 bytes, 21 bytes in all.
    EXPECT_EQ(b.nItems(), 3);
    EXPECT_EQ(b.MemSize(), 21);
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"BufferWrap::Init error:\r\n - invalid nItems (0)",
                                                        "BufferWrap::Init error:\r\n - invalid ItemSize (-1)",
                                                        "CBufferWrap::Init error:\r\n - buffer is already allocated"}));
    // Free also resets the count and the pointer, and that is what lets the next Init succeed
    // where the repeated one above was refused.
    b.Free();
    EXPECT_EQ(b.GetPtr(), nullptr);
    EXPECT_EQ(b.nItems(), 0);
    EXPECT_TRUE(b.Init(1, 1));
}

TEST(CBufferWrap, ItemsAreZeroedAndRangeChecked)
{
    ErrorRecorder errors;
    CBufferWrap b;
    // Before any Init there is no item 0; the answer is null, without an error report.
    EXPECT_EQ(b.GetItemPtr(0), nullptr);
    ASSERT_TRUE(b.InitByType(4, VarID_float));
    EXPECT_EQ(b.ItemSize(), 4);
    EXPECT_EQ(b.ItemType(), VarID_float);
    float v = -1.0f;
    EXPECT_TRUE(b.GetValue(3, &v));
    EXPECT_EQ(v, 0.0f);
    v = 2.5f;
    EXPECT_TRUE(b.SetValue(1, &v));
    // Four items have the indices 0 to 3. Both 4 and -1 are refused silently, as the zero error
    // count further down confirms.
    EXPECT_FALSE(b.SetValue(4, &v));
    EXPECT_FALSE(b.GetValue(-1, &v));
    EXPECT_EQ(*static_cast<float*>(b.GetItemPtr(1)), 2.5f);
    b.ZeroBuffer();
    EXPECT_EQ(*static_cast<float*>(b.GetItemPtr(1)), 0.0f);
    EXPECT_EQ(errors.Count(), 0u);

    CBufferWrap s;
    EXPECT_FALSE(s.InitByType(2, VarID_string)); // no fixed size
    EXPECT_TRUE(errors.Saw("CBufferWrap::InitByType error:\r\n - call to Init failed"));
}

TEST(CBufferWrap, CopyKeepsCountSizeTypeAndBytes)
{
    ErrorRecorder errors;
    CBufferWrap typed, untyped, dst;
    ASSERT_TRUE(typed.InitByType(2, VarID_float));
    const float f = 1.25f;
    ASSERT_TRUE(typed.SetValue(1, &f));
    ASSERT_TRUE(typed.CopyTo(&dst));
    EXPECT_EQ(dst.ItemType(), VarID_float);
    EXPECT_EQ(dst.nItems(), 2);
    EXPECT_EQ(*static_cast<float*>(dst.GetItemPtr(1)), 1.25f);

    ASSERT_TRUE(untyped.Init(3, 7));
    std::memset(untyped.GetPtr(), 0xAB, 21);
    ASSERT_TRUE(untyped.CopyTo(&dst)); // replaces what dst held
    // A buffer set up by Init has item type 0, so the float type left from the first copy must be
    // overwritten too.
    EXPECT_EQ(dst.ItemType(), 0);
    EXPECT_EQ(dst.ItemSize(), 7);
    EXPECT_EQ(std::memcmp(dst.GetPtr(), untyped.GetPtr(), 21), 0);

    CBufferWrap empty;
    // Copying an empty buffer is a success that empties the destination; old bytes must not pass
    // for a copy.
    EXPECT_TRUE(empty.CopyTo(&dst));
    EXPECT_EQ(dst.GetPtr(), nullptr);
    // Copying onto itself must not release the three items as if they were old destination
    // contents.
    EXPECT_TRUE(untyped.CopyTo(&untyped));
    EXPECT_EQ(untyped.nItems(), 3);
    EXPECT_FALSE(untyped.CopyTo(nullptr));
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"CBufferWrap::CopyTo error:\r\n - invalid destination buffer"}));
}

TEST(CBufferWrap, BufferVariablesCopyAndWriteHex)
{
    m4tr::test::EnsureDataTypes();
    ErrorRecorder errors;
    CVar var(VarID_buffer), copy;
    void* data = nullptr;
    ASSERT_TRUE(var.GetData(&data));
    auto* b = static_cast<CBufferWrap*>(data);
    std::string text = "x";
    // The text starts as "x", so the check shows that formatting a buffer without items replaces
    // the string instead of leaving it.
    EXPECT_TRUE(VARFAC_FormatDataStr(&var, text, false));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(b->Init(2, 2));
    const unsigned char bytes[4] = {0x01, 0xAB, 0x00, 0xFF};
    std::memcpy(b->GetPtr(), bytes, 4);
    // Each byte gives two upper-case hex digits in memory order, zero bytes included, so 4 bytes
    // become 8 characters.
    EXPECT_TRUE(VARFAC_FormatDataStr(&var, text, false));
    EXPECT_EQ(text, "01AB00FF");
    ASSERT_TRUE(var.CopyTo(&copy));
    ASSERT_TRUE(copy.GetData(&data));
    EXPECT_EQ(std::memcmp(static_cast<CBufferWrap*>(data)->GetPtr(), bytes, 4), 0);
    EXPECT_EQ(errors.Count(), 0u);
}
