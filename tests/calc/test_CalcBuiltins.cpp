// The call-list engine's unit Calc, and the Var unit beside it.
#include "OrvelBlockFixture.h"
#include "ProjectTestEnv.h"
#include "base/ValueTypes.h"
#include "calc/steps/CalcBuiltins.h"
#include "host/HostShell.h"
#include "maps/CMapWrap.h"
#include "maps/MapResample.h"
#include "project/calllist/COrvelBlock.h"
#include "project/calllist/COrvelEngine.h"
#include "project/calllist/COrvelFunc.h"
#include "project/calllist/COrvelProgram.h"

using m4tr::test::ProjectTest;

namespace
{
// Runs built-in calc and variable-edit calls through a call list and checks what reaches the host.
// Each part queues calls in Main, fills in their arguments, then runs the list, with replaceable
// shells standing in for the real resampling and editing. The built-ins have to be registered in
// SetUp before a call can use them.
class BuiltinTest : public m4tr::test::OrvelBlockFixture<ProjectTest>
{
protected:
    void SetUp() override
    {
        OrvelBlockFixture::SetUp();
        ASSERT_TRUE(CALC_RegisterBuiltins());
    }
};

TEST_F(BuiltinTest, CalcAndVarUnitsUseTheirOperations)
{
    CMapWrap* pHF = MakeMap("HF", 4, 4);
    ASSERT_NE(pHF, nullptr);
    int resizedTo = 0;
    // Returning true lets the run go on to the clip call; no pixels are resampled here.
    ShellForMaps.Resample = [&](CMapWrap* pMap, CMapWrap* pDst, int nx, int, uint32_t flags) {
        EXPECT_EQ(pMap, pHF);
        EXPECT_EQ(pDst, nullptr);
        EXPECT_EQ(flags, 0u);
        resizedTo = nx;
        return true;
    };
    COrvelFunc* pResample = Call("calc_HF_Resample");
    SetArg(pResample, "nx", VarID_int, 64);
    SetArg(pResample, "ny", VarID_int, 64);
    COrvelFunc* pClip = Call("calc_HF_ClipRange");
    SetArg(pClip, "pMap", VarID_typeptr, TypePtr{nullptr, VarID_map});
    ASSERT_TRUE(Main->Calls().nItems() == 2);
    // The run fails at the clip's null map, yet resizedTo is 64 because the resample came first in
    // the list.
    EXPECT_FALSE(Run());
    EXPECT_EQ(resizedTo, 64);
    EXPECT_TRUE(HasError("bfunc_calc_HF_ClipRange error: NULL pMap"));

    // Drops the failing clip call, which would otherwise spoil the next run.
    Main->Clear();
    const int n = 1;
    ASSERT_TRUE(Main->Locals().AddValue(VarID_int, "N", &n));
    CVar* pN = nullptr;
    ASSERT_TRUE(Main->Locals().GetItemA("N", &pN));
    struct EditShell : CHostShellDefaults
    {
        bool EditVarUI(CVar& var, const std::string&, CVarList*) override
        {
            Edited = &var;
            return true;
        }
        CVar* Edited = nullptr;
    } shell;
    InstallHostShell(&shell);
    COrvelFunc* pEdit = Call("var_EditUI");
    const TypePtr target{pN, VarID_int};
    ASSERT_TRUE(pEdit->Args().SetItemValueI(0, VarID_VarTypePtr, &target));
    ASSERT_TRUE(Run());
    InstallHostShell(&ShellForHost);
    // Compares addresses: the editor must get the list's own variable, not a copy holding 1.
    EXPECT_EQ(shell.Edited, pN);
}
} // namespace
