// The committed queue_scan seeds hold what make_seeds.py says they hold, read
// the way the fuzz target reads them. A generator that writes a byte where
// another is meant shifts everything after it, and the replay would then test
// other names and values than the ones it is described as testing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fuzz_input.h"
#include "queue_scan.h"
#include "queue_scan_input.h"

namespace {

const std::string kTarget = "Brinmoor ZT480W PCL";

fake::Platform Seed(const std::string& name) {
    const std::string path = std::string(QUEUE_SCAN_CORPUS) + "/seed-" + name;
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    FuzzInput in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return queue_scan_input::DecodeRegistry(in);
}

std::vector<std::string> NamesOf(const fake::Platform& registry) {
    std::vector<std::string> names;
    for (const fake::Queue& queue : registry.queues) {
        names.push_back(queue.name);
    }
    return names;
}

const fake::RegistryValue& ValueOf(const fake::Platform& registry, const std::string& name) {
    for (const fake::Queue& queue : registry.queues) {
        if (queue.name == name && queue.printerDriver) {
            return *queue.printerDriver;
        }
    }
    ADD_FAILURE() << "no value for queue " << name;
    static const fake::RegistryValue kNone;
    return kNone;
}

// 259 bytes fit the 260-byte name buffer with the NUL; 260 do not, and the
// scan must pass over that queue to the target queue after it.
TEST(QueueScanSeeds, LongNamesSeedHoldsNamesOf259And260BytesBeforeATarget) {
    const fake::Platform registry = Seed("long-names");
    EXPECT_EQ(NamesOf(registry),
              (std::vector<std::string>{std::string(259, 'L'), std::string(260, 'L'), "Q0"}));

    fake::State() = registry;
    std::vector<std::string> queueList;
    std::set<std::string> driverSet;
    tidewell::ScanPrinterQueues(queueList, driverSet);
    EXPECT_EQ(queueList, (std::vector<std::string>{std::string(259, 'L'), "Q0"}));
}

TEST(QueueScanSeeds, WrongValuesSeedHoldsItsNamesAndValues) {
    const fake::Platform registry = Seed("targets-hostile-names-and-wrong-values");
    EXPECT_EQ(NamesOf(registry), (std::vector<std::string>{"Q0", "a\" & calc & \"", "Lab", "Dw",
                                                           "Long50", "Long51", "x%P%", "Read"}));
    const fake::RegistryValue& dword = ValueOf(registry, "Dw");
    EXPECT_EQ(dword.type, 4u);  // REG_DWORD holding the target name
    EXPECT_EQ(dword.bytes, kTarget + '\0');
    // 49 'D's and the NUL fill the 50-byte buffer exactly; 50 and the NUL do not fit.
    EXPECT_EQ(ValueOf(registry, "Long50").bytes, std::string(49, 'D') + '\0');
    EXPECT_EQ(ValueOf(registry, "Long51").bytes, std::string(50, 'D') + '\0');
    EXPECT_EQ(ValueOf(registry, "x%P%").bytes, kTarget + '\0' + "abc");
    EXPECT_EQ(registry.valueErrors, (std::map<std::string, long>{{"Read", 5}}));
    EXPECT_TRUE(registry.enumErrors.empty());
    EXPECT_TRUE(registry.removeAfterEnumeration.empty());
}

TEST(QueueScanSeeds, EnumerationSeedHoldsASkippedIndexAnEndingErrorAndARemoval) {
    const fake::Platform registry = Seed("enumeration-error-and-removal");
    EXPECT_EQ(NamesOf(registry), (std::vector<std::string>{"Q0", "Q1", "Q2", "Q3", "Q4"}));
    EXPECT_EQ(registry.enumErrors, (std::map<std::uint32_t, long>{{1, 234}, {4, 5}}));
    EXPECT_EQ(registry.removeAfterEnumeration, (std::map<std::uint32_t, std::size_t>{{0, 2}}));
}

}  // namespace
