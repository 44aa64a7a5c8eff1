/*
 * Loads the built module with dlopen and drives it through its exported functions, without a host.
 * PluginLoad puts a factory into a registry under the module's GUID and PluginUnLoad takes it out
 * again, so the test looks there before, between and after the two calls.
 */
#include "host/Plugins.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

namespace test {
namespace {

template <typename Function>
Function& entryPoint(void* module, const char* name) {
    void* symbol = dlsym(module, name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string(name) + " is not exported");
    }
    return *reinterpret_cast<Function*>(symbol);
}

TEST(Loader, RegistersAFactoryOfIndependentPluginsAndStaysMappedAfterTheUnload) {
    void* module = dlopen(PLUGIN_PATH, RTLD_NOW);
    ASSERT_NE(module, nullptr);
    const char* guid = entryPoint<const char*()>(module, "PluginGuid")();
    EXPECT_STREQ(guid, "{9A6A04EC-D218-4815-8E88-6DC545D492C8}");
    EXPECT_STREQ(entryPoint<const char*()>(module, "PluginName")(), "VivOVAPUXService");
    EXPECT_EQ(entryPoint<int()>(module, "PluginType")(), 5);

    EXPECT_FALSE(standin::findPluginFactory(guid));
    entryPoint<void()>(module, "PluginLoad")();
    {
        // The inner scope destroys the plugins and the factory before PluginUnLoad runs.
        const kor::PluginFactory factory = standin::findPluginFactory(guid);
        ASSERT_TRUE(factory);
        const auto first = factory();
        const auto second = factory();
        first->setIp("10.1.2.3");
        first->setPort(9000);

        EXPECT_EQ(first->getIp(), "10.1.2.3");
        EXPECT_EQ(first->getPort(), 9000);
        // The second plugin still has its defaults, so the setters on the first reached no shared
        // state.
        EXPECT_EQ(second->getIp(), "");
        EXPECT_EQ(second->getPort(), 0);
        EXPECT_EQ(second->getType(), 5);
        EXPECT_EQ(second->getAppDir(),
                  std::filesystem::canonical(PLUGIN_PATH).parent_path().string() + '/');
    }
    entryPoint<void()>(module, "PluginUnLoad")();
    EXPECT_FALSE(standin::findPluginFactory(guid));

    EXPECT_EQ(dlclose(module), 0);
    // RTLD_NOLOAD loads nothing and gives a handle only if the module is still in memory, so this
    // shows that dlclose did not unmap it.
    EXPECT_NE(dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

} // namespace
} // namespace test
