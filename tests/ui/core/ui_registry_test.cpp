// Reference counting, the control registry and weak handles.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "ui/ui_control.h"
#include "ui/ui_refobj.h"
#include "ui/ui_registry.h"
#include "ui_test_support.h"

namespace {

// Counts its own destructor runs through the caller's int, so a test can see exactly which Release
// deletes it; that int must outlive the object.
class CountedObject : public UIRefObj {
public:
    explicit CountedObject(int* destroyed) : destroyed_(destroyed) {}
    ~CountedObject() override { ++*destroyed_; }

private:
    int* destroyed_;
};

// Declared first: the first control of the process must get serial 1.
TEST(ControlRegistry, SerialsStartAtOneAndAreNeverGivenOutAgain) {
    auto* first = new UIControl;
    auto* second = new UIControl;
    EXPECT_EQ(1, first->Serial());
    EXPECT_EQ(2, second->Serial());
    // Releasing serial 1 does not make it free for reuse: the next control still gets 3, and 1 now
    // resolves to null.
    first->Release();
    auto* third = new UIControl;
    EXPECT_EQ(3, third->Serial());
    EXPECT_EQ(nullptr, ResolveControl(1));
    EXPECT_EQ(second, ResolveControl(2));
    EXPECT_EQ(third, ResolveControl(3));
    second->Release();
    third->Release();
}

TEST(RefObj, StartsWithOneReferenceAndTheLastReleaseDestroys) {
    int destroyed = 0;
    auto* object = new CountedObject(&destroyed);
    EXPECT_EQ(1, object->RefCount());
    // AddRef and Release return the count after the change, 1 to 2 to 1 to 0, and only the step to
    // 0 runs the destructor.
    EXPECT_EQ(2, object->AddRef());
    EXPECT_EQ(1, object->Release());
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(0, object->Release());
    EXPECT_EQ(1, destroyed);
}

TEST(RefObj, GuardKeepsAnObjectAliveForItsScope) {
    int destroyed = 0;
    auto* object = new CountedObject(&destroyed);
    {
        // The guard adds its own reference here and releases it at the closing brace, so after the
        // creator's Release the count is 1 and the object dies at the end of the scope.
        UIRefGuard hold(object);
        object->Release();  // the creator lets go while the guard still holds it
        EXPECT_EQ(0, destroyed);
    }
    EXPECT_EQ(1, destroyed);
}

TEST(ControlRegistry, SerialZeroAndUnknownSerialsResolveToNull) {
    EXPECT_EQ(nullptr, ResolveControl(0));
    EXPECT_EQ(nullptr, ResolveControl(-1));
    // 0x7FFFFFFF is the largest int and far past any serial this process has issued, so it stands
    // for a serial never given out.
    EXPECT_EQ(nullptr, ResolveControl(0x7FFFFFFF));
}

TEST(ControlRegistry, WeakHandleOfADestroyedControlResolvesToNull) {
    auto* control = new TestControl(L"gone");
    int serial = control->Serial();
    ASSERT_EQ(control, ResolveControl(serial));
    control->Release();
    EXPECT_EQ(nullptr, ResolveControl(serial));
}

TEST(ControlRegistry, ControlLeavesTheRegistryBeforeItsDerivedPartsAreDestroyed) {
    auto* control = new TestControl(L"derived");
    int serial = control->Serial();
    // Starts as the live control so that the test also fails if the callback never ran.
    UIControl* seen_during_destruction = control;
    // The callback runs in ~TestControl, before ~UIControl; null here means the registry entry is
    // removed before the derived destructor runs, not only in the base one.
    control->on_destroyed = [&](TestControl*) { seen_during_destruction = ResolveControl(serial); };
    control->Release();
    EXPECT_EQ(nullptr, seen_during_destruction);
}

TEST(ControlRegistry, ControlDeletedDirectlyAlsoLeavesTheRegistry) {
    int serial;
    {
        // Never Released: leaving the scope runs the destructor directly, and that alone must
        // remove the entry.
        TestControl on_stack(L"stack");
        serial = on_stack.Serial();
        EXPECT_EQ(&on_stack, ResolveControl(serial));
    }
    EXPECT_EQ(nullptr, ResolveControl(serial));
}

TEST(ControlRegistry, ConcurrentRegistrationAndResolutionStayConsistent) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 3000;
    std::vector<std::vector<int>> serials(kThreads);
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};

    // A reader looks up serials that are being added and removed all the time (it only
    // looks: the controls belong to the workers).
    std::atomic<long> lookups{0};
    std::thread reader([&] {
        // serial % 40000 + 1 cycles 1..40000 (40000 wraps to 1); the result is never dereferenced,
        // since a control may be freed right after lookup.
        for (int serial = 1; !stop; serial = serial % 40000 + 1) {
            ResolveControl(serial);
            ++lookups;
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                auto* control = new UIControl;
                serials[t].push_back(control->Serial());
                // Each worker checks only its own control: resolvable while alive, null right
                // after its last Release.
                if (ResolveControl(control->Serial()) != control)
                    ++wrong;
                control->Release();
                if (ResolveControl(serials[t].back()) != nullptr)
                    ++wrong;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    stop = true;
    reader.join();

    std::set<int> unique;
    for (const auto& list : serials)
        unique.insert(list.begin(), list.end());
    // 6 threads times 3000 rounds: all 18000 serials must differ even though creation races across
    // threads.
    EXPECT_EQ(static_cast<size_t>(kThreads * kRounds), unique.size());
    EXPECT_EQ(0, wrong.load());
    // Shows the reader really ran alongside the workers.
    EXPECT_GT(lookups.load(), 0);
}

}  // namespace
