#pragma once
// A host shell whose progress boxes are cancelled by the user as soon as they
// first show progress; Base is the shell the test otherwise needs.
#include <memory>

#include "host/CProgressBox.h"

namespace m4tr::test
{
template <class Base> class CancellingProgressShell final : public Base
{
  public:
    std::unique_ptr<IProgressBoxWindow> CreateProgressBoxWindow(CProgressBox& box) override
    {
        return std::make_unique<Window>(box);
    }

  private:
    struct Window final : IProgressBoxWindow
    {
        explicit Window(CProgressBox& box) : Box(box) {}
        void Show(unsigned) override {}
        void Hide() override {}
        void SetText(const std::string&) override {}
        void SetProgress(int64_t, int64_t) override { Box.Cancel(); }
        CProgressBox& Box;
    };
};
} // namespace m4tr::test
