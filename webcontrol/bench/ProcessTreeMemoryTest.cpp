// The memory counting on real processes: children of this test that share pages with it, and a
// chain of them below it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "ProcessTreeMemory.h"

namespace {

using treememory::residentMemory;

// A child process that does its part, hands the test a number and waits to be ended.
class Child
{
public:
    explicit Child(const std::function<long()>& part)
    {
        int channel[2];
        if (pipe(channel) != 0)
            throw std::runtime_error("no pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(channel[0]);
            const long number = part();
            if (write(channel[1], &number, sizeof number) != sizeof number)
                _exit(1);
            for (;;)
                pause();
        }
        close(channel[1]);
        if (read(channel[0], &number_, sizeof number_) != sizeof number_)
            number_ = -1;
        close(channel[0]);
    }
    ~Child()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    long pid() const { return pid_; }
    long number() const { return number_; }

private:
    pid_t pid_ = -1;
    long number_ = -1;
};

TEST(ProcessTreeMemory, PagemapEntries)
{
    constexpr std::uint64_t present = std::uint64_t(1) << 63;
    constexpr std::uint64_t swapped = std::uint64_t(1) << 62;
    constexpr std::uint64_t highestFrame = (std::uint64_t(1) << 55) - 1;
    // Soft-dirty, exclusively mapped and file page.
    constexpr std::uint64_t flags =
        (std::uint64_t(1) << 55) | (std::uint64_t(1) << 56) | (std::uint64_t(1) << 61);
    const struct
    {
        const char* what;
        std::uint64_t entry;
        std::optional<std::uint64_t> frame;
    } cases[] = {
        {"never touched", 0, std::nullopt},
        {"resident", present | 0x1234, 0x1234},
        {"resident with its flags", present | flags | 0x1234, 0x1234},
        {"resident in the highest frame", present | flags | highestFrame, highestFrame},
        {"swapped out, the swap place in the frame's bits", swapped | 0x5678, std::nullopt},
        {"resident, frames hidden from the reader", present | flags, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(treememory::residentFrame(c.entry), c.frame) << c.what;
}

TEST(ProcessTreeMemory, TreeHoldsEveryProcessBelowTheRoot)
{
    Child child([] {
        // Where a reader that stops at the first parenthesis would find the state and parent.
        prctl(PR_SET_NAME, "x) S 1 (y");
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;)
                pause();
        }
        return long(grandchild);
    });
    const long grandchild = child.number();
    ASSERT_GT(grandchild, 0);

    EXPECT_EQ(treememory::processTree(child.pid()), (std::vector<long>{child.pid(), grandchild}));
    EXPECT_EQ(treememory::processTree(grandchild), std::vector<long>{grandchild});
    const std::vector<long> ours = treememory::processTree(getpid());
    EXPECT_EQ(ours.front(), getpid());
    EXPECT_EQ(std::count(ours.begin(), ours.end(), child.pid()), 1);
    EXPECT_EQ(std::count(ours.begin(), ours.end(), grandchild), 1);
}

TEST(ProcessTreeMemory, PagesSharedByTheProcessesCountOnce)
{
    constexpr std::size_t sharedBytes = 16 << 20;
    constexpr std::size_t ownBytes = 8 << 20;
    void* shared =
        mmap(nullptr, sharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    std::memset(shared, 1, sharedBytes);
    Child child([shared] {
        // A shared mapping's pages are not copied into a child's page tables: it reads them in.
        long sum = 0;
        for (std::size_t i = 0; i < sharedBytes; i += 4096)
            sum += static_cast<volatile char*>(shared)[i];
        void* own =
            mmap(nullptr, ownBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (own == MAP_FAILED)
            return -1L;
        std::memset(own, 2, ownBytes);
        return sum;
    });
    ASSERT_EQ(child.number(), long(sharedBytes / 4096));

    const treememory::Memory alone = residentMemory({getpid()});
    const treememory::Memory both = residentMemory({getpid(), child.pid()});
    munmap(shared, sharedBytes);
    ASSERT_EQ(alone.counting, both.counting);
    const long long added = both.kilobytes - alone.kilobytes;
    const long long ownKb = ownBytes / 1024;
    const long long sharedKb = sharedBytes / 1024;
    if (both.counting == treememory::Counting::PageFrames) {
        // The child's own pages count; those it shares with this process, counted already, do not.
        EXPECT_GE(added, ownKb);
        EXPECT_LT(added, ownKb + sharedKb / 2);
    } else {
        // Each of the two holds half of what they share; together they hold it once.
        EXPECT_GE(added, ownKb + sharedKb / 2);
        EXPECT_LT(added, ownKb + sharedKb);
    }
}

}  // namespace
