// The sample store as the cloud platform knows it: its merchant, its till and the store's cashiers
// at the platform fake, the settings of config.json that point a cloud till at that fake, and the
// till's item.db seeded with the store's base data (its branch, cashiers by the salted password,
// items and prices), as a full download from the platform would leave it.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/fakes/cloud/fake_cloud.h"
#include "tests/fakes/cloud/fake_cloud_download.h"
#include "tests/fakes/sample_store.h"

namespace zavropos::fakes {

// The sample store's account at the platform.
struct SampleCloudAccount {
  std::string merchantId = "860001";
  std::string tenantName = "翠屿样例商户";
  int64_t tenantId = 501;
  int64_t branchId = 11;    // the branch's PkId at the platform
  int64_t posClientId = 3;  // the till's client id
  // The 27-character salt of the cashiers' stored passwords (the till's CyPasswordSalt).
  std::string passwordSalt = "sample-store-cloud-salt-027";
};

// The platform fake of the sample store: the merchant, the till, the cashiers with their
// passwords, and every further group of actions the fakes of this folder install (the base-data
// download's among them, handed out through `baseData` when given). The one way the tests and the
// cloud_platform_server program build it.
std::unique_ptr<FakeCloudPlatform> MakeSampleCloudPlatform(
    const SampleStore& store = {}, const SampleCloudAccount& account = {},
    std::shared_ptr<FakeCloudBaseData>* baseData = nullptr);

// The sample store's bill at the platform that the till does not hold: sold today (the fake's
// local date when it is made) by cashier 1001, two of item 100001 at 10.00 paid 20.00 in cash,
// its line id 0x1000001 (above what a float holds exactly).
inline constexpr const char* kSampleCloudBillNo = "CY000110019001";
inline constexpr int64_t kSampleCloudLineId = 0x1000001;
nlohmann::ordered_json SampleCloudBill(const SampleStore& store = {});

// A barcode no item of the sample store has, which the platform's item library knows by this
// name (at 6.50): the merchant's tills may make an item of it.
inline constexpr const char* kSampleCloudNewBarcode = "6970000000017";
inline constexpr const char* kSampleCloudNewItemName = "云端新品饼干";

// The keys of config.json that make a till a cloud till of the sample store at `platform`: its
// product type, the handshake host, the platform's public key, the salt, and the till's identity
// (merchant, branch, till number, client id).
nlohmann::ordered_json SampleCloudConfig(const FakeCloudPlatform& platform,
                                         const SampleStore& store = {},
                                         const SampleCloudAccount& account = {});

// The stored form of a cashier's password: the upper-case MD5 of the password and the salt.
std::string CloudStoredPassword(const std::string& password, const std::string& salt);

// Writes a new item.db at `path` with the till's own tables and the sample store's rows, the
// cashiers' passwords in their salted form. "" on success, else the error.
std::string SeedCloudItemDb(const std::string& path, const SampleStore& store = {},
                            const SampleCloudAccount& account = {});

}  // namespace zavropos::fakes
