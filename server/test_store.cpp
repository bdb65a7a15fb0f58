#include "server/test_store.h"

#include <memory>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_small_data.h"

namespace varko::server {

using namespace ostrel;

namespace {

constexpr int32_t kBillingPackagesTable = 21;

std::string stringAt(const LogicJSONObject& object, const char* key) {
  const LogicJSONString* value = object.getJSONString(String(key));
  const String* text = value ? value->getStringValue() : nullptr;
  return text ? std::string(text->c_str(), static_cast<size_t>(text->length())) : std::string();
}

}  // namespace

std::string makeTestStoreReceipt(const std::string& transactionId, const std::string& productId) {
  StringBuilder builder(256);
  builder.append("{\"store\":");
  LogicJSONParser::writeString(String(kTestStoreName), builder);
  builder.append(",\"transaction\":");
  LogicJSONParser::writeString(
      String(transactionId.c_str(), static_cast<int32_t>(transactionId.size())), builder);
  builder.append(",\"product\":");
  LogicJSONParser::writeString(String(productId.c_str(), static_cast<int32_t>(productId.size())),
                               builder);
  builder.append("}");
  return std::string(builder.c_str(), static_cast<size_t>(builder.getByteLength()));
}

bool isValidTestStoreReceipt(const uint8_t* receipt, int32_t length,
                             const std::string& transactionId, const std::string& productId) {
  if (receipt == nullptr || length <= 0 || length > kMaxReceiptBytes) return false;
  std::unique_ptr<LogicJSONNode> root(
      LogicJSONParser::parse(reinterpret_cast<const char*>(receipt), length));
  if (!root || root->getType() != LogicJSONNode::kTypeObject) return false;
  const auto& object = static_cast<const LogicJSONObject&>(*root);
  return stringAt(object, "store") == kTestStoreName && !transactionId.empty() &&
         stringAt(object, "transaction") == transactionId &&
         stringAt(object, "product") == productId;
}

const LogicBillingPackagesData* findBillingPackage(const std::string& productId) {
  const LogicDataTable* table = LogicDataTables::getTable(kBillingPackagesTable);
  for (int32_t i = 0; table != nullptr && i < table->getItemCount(); ++i) {
    const auto* row = static_cast<const LogicBillingPackagesData*>(table->getItemAt(i));
    const String name = row->getName();
    if (productId == std::string(name.c_str(), static_cast<size_t>(name.length()))) {
      return row->isEnabled() ? row : nullptr;
    }
  }
  return nullptr;
}

}  // namespace varko::server
