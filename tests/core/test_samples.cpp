#include "fixtures/SameBytes.h"
#include "fixtures/SampleParty.h"

#include <gtest/gtest.h>

using namespace fixtures;

// The shipped samples are made by the fixture builder; a change to either shows here.
TEST(Samples, ShippedFilesAreWhatTheBuilderMakes) {
    for (const KindLayout& layout : KindLayouts) {
        const std::string path =
            std::string(VELMORA_SAMPLES_DIR) + "/" + SampleFileName(layout.kind);
        EXPECT_TRUE(SameBytes(SampleParty(layout.kind).bytes(), ReadFileBytes(path))) << path;
    }
}
