// The server object as a host meets it: loaded through the component
// runtime, registered into a store, its classes created by programmatic
// identifier, its objects used and released, and unregistered again.
#if !defined(_WIN32)
#include <elf.h>
#endif
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/hostlib/model.h"
#include "platform/hostlib/recorder.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/runtime.h"
#include "server/dd_data_model.h"
#include "server/registration.h"
#include "tests/identity/scratch.h"

namespace {

using host::Ptr;
using identity_test::read_file;
using identity_test::ScratchFolder;
using identity_test::TemporaryStore;
using identity_test::write_file;
using platform::runtime::Registry;
namespace ids = server::registration;

const std::filesystem::path server_file = TOLVIS_SERVER_OBJECT;

std::uint32_t code(platform::runtime::HResult hr) { return static_cast<std::uint32_t>(hr); }

// The failure code of `call`, which must fail with a host::Error.
template <class Call>
std::uint32_t failure_of(Call call) {
  try {
    call();
  } catch (const host::Error& e) {
    EXPECT_FALSE(e.description().empty());
    return e.number();
  }
  ADD_FAILURE() << "did not fail";
  return 0;
}

// Items of the table as "kind name", in registration order.
std::vector<std::string> registered(const platform::hostlib::Model& model) {
  std::vector<std::string> out;
  for (const auto& item : model.component_model->item_table->items)
    out.push_back(std::to_string(item->ItemRef()->Kind()) + " " + item->ItemRef()->Name());
  return out;
}

// The host calls that one ComputeVarAttrs makes on a fresh model.
std::vector<std::string> calls_of_compute(const Ptr<host::IDDDataModel>& data_model, const std::string& name) {
  auto model = platform::hostlib::make_model(data_model);
  Ptr<host::IDDVariable> variable = host::create<host::IDDVariable>();
  platform::hostlib::RecordingScope recording;
  data_model->ComputeVarAttrs(model.kernel, model.component_model, name, variable);
  return platform::hostlib::recorder().lines();
}

class ServerObject : public ::testing::Test {
 protected:
  // A store that already holds another server's class, which ours must leave alone.
  void SetUp() override {
    Registry others;
    others.set("CLSID\\{0BADC0DE-0000-4000-8000-000000000001}\\InprocServer32", "", "/opt/other/Other.so");
    others.set("Other.Class\\CLSID", "", "{0BADC0DE-0000-4000-8000-000000000001}");
    others.save(store.file());
    store_before = read_file(store.file());
  }

  TemporaryStore store;
  std::string store_before;
};

TEST_F(ServerObject, RegisteredCreatedUsedReleasedAndUnregistered) {
  auto library = platform::runtime::load_server(server_file);
  EXPECT_EQ(library->DllCanUnloadNow(), platform::runtime::S_OK) << "nothing alive yet";
  library->register_server();

  const auto path = std::filesystem::absolute(server_file).lexically_normal().string();
  const auto registry = Registry::load(store.file());
  for (const auto& [clsid, progid] : {std::pair{ids::CLSID_KernelInformation, "TOLVIS_R110e0101.KernelInformation"},
                                      std::pair{ids::CLSID_DDDataModel, "TOLVIS_R110e0101.DDDataModel"}}) {
    const std::string key = "CLSID\\" + clsid.to_string();
    EXPECT_EQ(registry.get(key + "\\InprocServer32"), path);
    EXPECT_EQ(registry.get(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(registry.get(key + "\\ProgID"), progid);
    EXPECT_EQ(registry.get(key + "\\TypeLib"), ids::library_id.to_string());
    EXPECT_EQ(registry.get(std::string(progid) + "\\CLSID"), clsid.to_string());
    EXPECT_EQ(platform::runtime::clsid_from_progid(progid), clsid);
  }
  const std::string type_library = "TypeLib\\" + ids::library_id.to_string() + "\\1.0";
  EXPECT_EQ(registry.get(type_library), "TOLVIS_R110e0101");
  EXPECT_EQ(registry.get(type_library + "\\409\\win32"), path);

  {
    auto info = platform::runtime::create_instance<host::IKernelInformation>("TOLVIS_R110e0101.KernelInformation",
                                                                             "IKernelInformation");
    auto data_model =
        platform::runtime::create_instance<host::IDDDataModel>("TOLVIS_R110e0101.DDDataModel", "IDDDataModel");
    EXPECT_EQ(library->DllCanUnloadNow(), platform::runtime::S_FALSE) << "objects are alive";

    EXPECT_EQ(info->GetLocalVersion(), " 1.4.188.39");
    EXPECT_EQ(info->StdMenuEntry(11), "menu_Simulation");

    // The loaded server registers and builds what the server linked into
    // this test does, with the very same host calls.
    auto linked = std::make_shared<server::DDDataModel>();
    auto model = platform::hostlib::make_model(data_model), linked_model = platform::hostlib::make_model(linked);
    platform::hostlib::init_all(data_model, model);
    platform::hostlib::init_all(linked, linked_model);
    EXPECT_EQ(registered(model), registered(linked_model));
    EXPECT_EQ(model.command_list->Count(), linked_model.command_list->Count());
    EXPECT_EQ(model.relation_list->Count(), linked_model.relation_list->Count());
    for (const std::string name : {"units_code", "pressure_unit", "no_such_variable"})
      EXPECT_EQ(calls_of_compute(data_model, name), calls_of_compute(linked, name)) << name;

    Ptr<host::Unknown> obj = host::create<host::IDDMenu>();
    EXPECT_EQ(data_model->ComputeEditDisplayAttrs(model.kernel, model.component_model, "", obj), obj);
    EXPECT_EQ(data_model->GetCompilerAttrs()->Count(), 0);
  }
  EXPECT_EQ(library->DllCanUnloadNow(), platform::runtime::S_OK) << "every object released";

  library->unregister_server();
  EXPECT_EQ(read_file(store.file()), store_before) << "nothing of ours is left, nothing of others is lost";
  EXPECT_EQ(failure_of([] { platform::runtime::create_instance("TOLVIS_R110e0101.DDDataModel"); }),
            code(platform::runtime::CO_E_CLASSSTRING));
}

TEST_F(ServerObject, ClassFactoriesAndLocksKeepTheServerLoaded) {
  auto library = platform::runtime::load_server(server_file);
  {
    auto factory = library->class_factory(ids::CLSID_KernelInformation);
    EXPECT_EQ(library->DllCanUnloadNow(), platform::runtime::S_FALSE) << "a held factory keeps the server";

    Ptr<host::Unknown> outer = host::create<host::IDDMenu>(), object = outer;
    EXPECT_EQ(factory->CreateInstance(outer, platform::runtime::IID_IUnknown, object),
              platform::runtime::CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, platform::runtime::IID_IDDDataModel, object),
              platform::runtime::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    for (const auto& iid :
         {platform::runtime::IID_IUnknown, ids::IID__KernelInformation, platform::runtime::IID_IKernelInformation}) {
      EXPECT_EQ(factory->CreateInstance(nullptr, iid, object), platform::runtime::S_OK) << iid.to_string();
      EXPECT_NE(std::dynamic_pointer_cast<host::IKernelInformation>(object), nullptr);
    }
    object = nullptr;

    EXPECT_EQ(factory->LockServer(true), platform::runtime::S_OK);
    factory = nullptr;
    EXPECT_EQ(library->DllCanUnloadNow(), platform::runtime::S_FALSE) << "locked";
    factory = library->class_factory(ids::CLSID_DDDataModel);
    EXPECT_EQ(factory->LockServer(false), platform::runtime::S_OK);
    EXPECT_EQ(factory->LockServer(false), platform::runtime::E_UNEXPECTED) << "no lock left to release";
  }
  EXPECT_EQ(library->DllCanUnloadNow(), platform::runtime::S_OK);

  Ptr<host::Unknown> object;
  EXPECT_EQ(
      library->DllGetClassObject(platform::runtime::IID_IClassFactory, platform::runtime::IID_HostClassFactory, object),
      platform::runtime::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  // Whoever asks for anything but our factory (the system's component
  // runtime asks for IClassFactory, and its `object` is no host::Ptr) gets
  // a refusal and its `object` untouched.
  {
    const Ptr<host::Unknown> sentinel = library->class_factory(ids::CLSID_KernelInformation);
    object = sentinel;
    for (const auto& iid :
         {platform::runtime::IID_IClassFactory, platform::runtime::IID_IUnknown, platform::runtime::IID_IDDDataModel}) {
      EXPECT_EQ(library->DllGetClassObject(ids::CLSID_DDDataModel, iid, object), platform::runtime::E_NOINTERFACE);
      EXPECT_EQ(object, sentinel);
    }
    object = nullptr;
  }
  EXPECT_EQ(library->DllCanUnloadNow(), platform::runtime::S_OK);
}

TEST_F(ServerObject, UnusedServerIsUnloadedAndLoadsAgain) {
  std::weak_ptr<platform::runtime::ServerLibrary> first = platform::runtime::load_server(server_file);
  auto info = platform::runtime::load_server(server_file)->class_factory(ids::CLSID_KernelInformation);
  EXPECT_EQ(platform::runtime::load_server(server_file), first.lock()) << "loaded once";

  platform::runtime::free_unused_servers();
  EXPECT_FALSE(first.expired()) << "a factory is alive";
  info = nullptr;
  platform::runtime::free_unused_servers();
  EXPECT_TRUE(first.expired());

  auto again = platform::runtime::load_server(server_file);
  Ptr<host::Unknown> object;
  EXPECT_EQ(again->DllGetClassObject(ids::CLSID_DDDataModel, platform::runtime::IID_HostClassFactory, object),
            platform::runtime::S_OK);
}

TEST_F(ServerObject, BadInputFailsClearlyAndLosesNothing) {
  ScratchFolder folder;
  const auto text_file = folder.path() / "notes.so";
  write_file(text_file, "not a server\n");
  EXPECT_EQ(failure_of([&] { platform::runtime::load_server(text_file); }), code(platform::runtime::CO_E_DLLNOTFOUND));
  EXPECT_EQ(failure_of([&] { platform::runtime::load_server(folder.path() / "missing.so"); }),
            code(platform::runtime::CO_E_DLLNOTFOUND));
  EXPECT_EQ(failure_of([] { platform::runtime::load_server(TOLVIS_HOSTLIB_OBJECT); }),
            code(platform::runtime::CO_E_ERRORINDLL))
      << "a shared object without the four exports";

  EXPECT_EQ(failure_of([] { platform::runtime::create_instance("TOLVIS_R110e0101.NoSuchClass"); }),
            code(platform::runtime::CO_E_CLASSSTRING));
  EXPECT_EQ(failure_of([] { platform::runtime::create_instance(ids::CLSID_DDDataModel); }),
            code(platform::runtime::REGDB_E_CLASSNOTREG));

  // A damaged store is neither registered into nor unregistered from.
  const std::string damaged = "TOLVIS REGISTRY 1\n[K]\n@=\"unterminated\n";
  write_file(store.file(), damaged);
  auto library = platform::runtime::load_server(server_file);
  EXPECT_EQ(library->DllRegisterServer(), platform::runtime::REGDB_E_READREGDB);
  EXPECT_EQ(failure_of([&] { library->unregister_server(); }), code(platform::runtime::REGDB_E_READREGDB));
  EXPECT_EQ(read_file(store.file()), damaged);
}

#if !defined(_WIN32)
// Damage in the ELF container itself, where the loader would map pages past
// the end of the file and the first touch would kill the process (SIGBUS):
// refused before loading, saying why.
TEST_F(ServerObject, ADamagedElfContainerIsRefusedBeforeLoading) {
  ScratchFolder folder;
  const std::string whole = read_file(server_file);
  ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, whole.data(), sizeof header);
  // The first loadable segment made to reach one byte past the end; where
  // the loadable segments end (debugging sections may follow them).
  std::string stretched = whole;
  std::size_t load_end = 0;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    const auto at = header.e_phoff + i * sizeof segment;
    std::memcpy(&segment, whole.data() + at, sizeof segment);
    if (segment.p_type != PT_LOAD) continue;
    load_end = std::max<std::size_t>(load_end, segment.p_offset + segment.p_filesz);
    if (stretched != whole) continue;
    segment.p_filesz = whole.size() - segment.p_offset + 1;
    std::memcpy(stretched.data() + at, &segment, sizeof segment);
  }
  struct Case {
    const char* what;
    std::string content;
    const char* message;
  };
  const Case cases[] = {
      {"truncated", whole.substr(0, load_end / 2), "truncated or damaged"},
      {"a segment past the end", stretched, "truncated or damaged"},
      {"program headers cut off", whole.substr(0, sizeof(Elf64_Ehdr) + 8), "program headers lie outside the file"},
      {"32-bit class",
       [&] {
         auto other = whole;
         other[EI_CLASS] = ELFCLASS32;
         return other;
       }(),
       "not a 64-bit little-endian ELF object"},
  };
  for (const auto& c : cases) {
    const auto file = folder.path() / (std::string(c.what) + ".so");
    write_file(file, c.content);
    try {
      platform::runtime::load_server(file);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const host::Error& e) {
      EXPECT_EQ(e.number(), code(platform::runtime::CO_E_DLLNOTFOUND)) << c.what;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

#endif

TEST_F(ServerObject, ServerPathIsTheFolderOfTheLoadedFileWhateverTheCurrentFolder) {
  auto library = platform::runtime::load_server(server_file);
  auto factory = library->class_factory(ids::CLSID_KernelInformation);
  Ptr<host::Unknown> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, platform::runtime::IID_IUnknown, object), platform::runtime::S_OK);
  auto info = host::query_interface<host::IKernelInformation>(object, "IKernelInformation");

  const auto folder = std::filesystem::absolute(server_file).lexically_normal().parent_path().string();
  const auto previous = std::filesystem::current_path();
  ScratchFolder elsewhere;
  for (const auto& current : {previous, elsewhere.path(), std::filesystem::path("/")}) {
    std::filesystem::current_path(current);
    EXPECT_EQ(info->ServerPath(), folder);
    EXPECT_FALSE(info->ServerPath().ends_with('/'));
    EXPECT_EQ(info->ExternalHelpFile(), "");
  }
  std::filesystem::current_path(previous);
}

}  // namespace
