/*
 * Compile-time checks and runtime tests for the Attribute handle, which binds a key and a default
 * to a shared DataModel. Reads fall back to the default without writing, while assignment and
 * reset write through. The model is the single store that every handle and the host read.
 */
#include "attribute.h"

#include <velmo_test_host/host.h>

#include <gtest/gtest.h>

#include <type_traits>

using testhost::Write;
using zuno::velmo::Attribute;
using zuno::velmo::DataModel;
using zuno::velmo::DataModelPtr;
using zuno::velmo::ExpressionPtr;

namespace {

// Detects whether DataModel::set accepts a value of type V with a string key; void_t drops the
// specialisation when that call does not compile.
template <class V, class = void>
struct ModelSetAccepts : std::false_type {};
template <class V>
struct ModelSetAccepts<V, std::void_t<decltype(std::declval<DataModel&>().set(std::string(), std::declval<V>()))>>
    : std::true_type {};
// Same detection for the const get, whose second argument is the default of type V.
template <class V, class = void>
struct ModelGetAccepts : std::false_type {};
template <class V>
struct ModelGetAccepts<V, std::void_t<decltype(std::declval<const DataModel&>().get(std::string(), std::declval<V>()))>>
    : std::true_type {};

// A string literal must never reach a bool setting.
static_assert(!ModelSetAccepts<const char*>::value);
static_assert(!ModelGetAccepts<const char*>::value);
static_assert(ModelSetAccepts<std::string>::value && ModelSetAccepts<bool>::value && ModelSetAccepts<double>::value);
static_assert(!std::is_assignable_v<Attribute<bool>&, const char*>);
static_assert(!std::is_constructible_v<Attribute<bool>, std::string, const char*, DataModelPtr>);
// String attributes still take literals, both by assignment and as the constructor's default.
static_assert(std::is_assignable_v<Attribute<std::string>&, const char*>);
static_assert(std::is_constructible_v<Attribute<std::string>, std::string, const char*, DataModelPtr>);
static_assert(std::is_assignable_v<Attribute<bool>&, bool>);
// Assigning one attribute to another would rebind it to another key.
static_assert(!std::is_copy_assignable_v<Attribute<double>>);

class AttributeTest : public ::testing::Test {
protected:
    std::shared_ptr<testhost::RecordingDataModel> model = std::make_shared<testhost::RecordingDataModel>();
};

TEST_F(AttributeTest, ReadsDefaultWithoutWritingThenWritesThrough)
{
    Attribute<double> stop("stop_dist", 1.5, model);
    EXPECT_EQ(static_cast<double>(stop), 1.5);
    // Reading the default is not a write; the key stays absent from the model.
    EXPECT_TRUE(model->writes().empty());

    stop = 2.0;
    EXPECT_EQ(static_cast<double>(stop), 2.0);
    // reset writes the default back, so the recording holds both values in order.
    stop.reset();
    EXPECT_EQ(static_cast<double>(stop), 1.5);
    const std::vector<Write> expected = {{"stop_dist", 2.0}, {"stop_dist", 1.5}};
    EXPECT_EQ(model->writes(), expected);
}

TEST_F(AttributeTest, SharesTheModelWithOtherHandlesAndTheHost)
{
    // Both handles name one key with different defaults; while the key is absent each reads its
    // own, so b gives "false" although a's default is empty.
    Attribute<std::string> a("auto_reconnect", "", model);
    Attribute<std::string> b("auto_reconnect", "false", model);
    EXPECT_EQ(std::string(b), "false");
    a = "true";
    EXPECT_EQ(std::string(b), "true");

    // A value the host puts in place, as when it loads a program, is read at once.
    model->load({{"auto_reconnect", std::string("loaded")}});
    EXPECT_EQ(std::string(a), "loaded");

    // Writing the default stores it like any other value.
    b.reset();
    EXPECT_EQ(model->value("auto_reconnect"), testhost::Value(std::string("false")));
}

TEST_F(AttributeTest, ExpressionAttribute)
{
    // A null pointer serves as the default; assignment then stores and reads back the very same
    // shared object.
    Attribute<ExpressionPtr> expression("expression", nullptr, model);
    EXPECT_EQ(static_cast<ExpressionPtr>(expression), nullptr);

    auto stored = std::make_shared<testhost::TextExpression>();
    expression = stored;
    EXPECT_EQ(static_cast<ExpressionPtr>(expression), stored);
}

} // namespace
