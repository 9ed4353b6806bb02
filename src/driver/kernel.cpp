// Object namespace, device objects and stacks, device interfaces, the registry
// and driver loading of the kernel stand-in.
#include "kernel.h"

#include "kernel_io.h"
#include "kernel_pnp.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>

namespace keldo::driver {

namespace {

// The single kernel that current() and the free Io* and Zw* routines reach. The constructor sets
// it and the destructor clears it.
Kernel* runningKernel = nullptr;

const std::string kServicesKey = "\\Registry\\Machine\\System\\CurrentControlSet\\Services";
const std::string kControlKey = "\\Registry\\Machine\\System\\CurrentControlSet\\Control";

// The cast keeps std::toupper defined for bytes above 127. Names, keys and hardware IDs are
// compared in this upper-cased form.
std::string upper(std::string text) {
    for (char& c : text) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

std::string guidToString(const Guid& guid) {
    // The formatted GUID is 38 characters (braces, 32 lowercase hex digits and 4 dashes), which
    // fits in 40 with the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  unsigned(guid.data1), unsigned(guid.data2), unsigned(guid.data3), guid.data4[0],
                  guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5],
                  guid.data4[6], guid.data4[7]);
    return text;
}

// ---------------------------------------------------------------------------
// Kernel

Kernel::Kernel(OsFlavor flavor) : flavor_(flavor) {
    assert(!runningKernel && "only one kernel runs at a time");
    runningKernel = this;
    // The Services key exists from the start, and loadDriver adds one subkey per driver under it.
    createKey(kServicesKey);
    // The Class key goes under Services for the Windows98 flavor and under Control otherwise.
    createKey(flavor == OsFlavor::Windows98 ? kServicesKey + "\\Class" : kControlKey + "\\Class");
    // The PnP, power and I/O managers receive this kernel. The destructor shuts PnP down and
    // unloads the drivers before resetting them.
    pnp_ = std::make_unique<PnpManager>(*this);
    power_ = std::make_unique<PowerManager>(*this);
    io_ = std::make_unique<IoManager>(*this);
}

Kernel::~Kernel() {
    pnp_->shutdown();
    // unloadDriver erases the driver from drivers_, so the loop ends; the drivers go last-loaded
    // first.
    while (!drivers_.empty()) {
        unloadDriver(drivers_.back().get());
    }
    io_.reset();
    pnp_.reset();
    power_.reset();
    runningKernel = nullptr;
}

bool Kernel::isRunning() {
    return runningKernel != nullptr;
}

Kernel& Kernel::current() {
    assert(runningKernel && "no kernel is running");
    return *runningKernel;
}

DriverObject* Kernel::loadDriver(const std::string& serviceName, DriverInitialize entry) {
    auto driver = std::make_unique<DriverObject>();
    driver->kernel = this;
    driver->driverName = "\\Driver\\" + serviceName;
    // The entry routine receives this registry path, and its key exists before the call.
    const std::string registryPath = kServicesKey + "\\" + serviceName;
    createKey(registryPath);
    DriverObject* raw = driver.get();
    {
        std::lock_guard lock(mutex_);
        drivers_.push_back(std::move(driver));
    }
    // When the entry fails, the driver object is removed and freed and nullptr is returned. The
    // registry key created above stays.
    if (!NT_SUCCESS(entry(raw, registryPath))) {
        std::lock_guard lock(mutex_);
        drivers_.pop_back();
        return nullptr;
    }
    return raw;
}

void Kernel::unloadDriver(DriverObject* driver) {
    // DriverUnload is optional. It runs before the devices are deleted.
    if (driver->DriverUnload) {
        driver->DriverUnload(driver);
    }
    // Whatever the driver left behind goes with it.
    while (!driver->devices.empty()) {
        IoDeleteDevice(driver->devices.back());
    }
    std::lock_guard lock(mutex_);
    // Hardware IDs bound to this driver are dropped before the erase below frees the driver
    // object.
    std::erase_if(hardwareIds_, [driver](const auto& entry) { return entry.second == driver; });
    std::erase_if(drivers_, [driver](const auto& owned) { return owned.get() == driver; });
}

void Kernel::bindHardwareId(const std::string& hardwareId, DriverObject* driver) {
    std::lock_guard lock(mutex_);
    // The lookup ignores case, and binding an ID again replaces its driver.
    hardwareIds_[upper(hardwareId)] = driver;
}

DriverObject* Kernel::driverForHardwareId(const std::string& hardwareId) {
    std::lock_guard lock(mutex_);
    auto it = hardwareIds_.find(upper(hardwareId));
    return it == hardwareIds_.end() ? nullptr : it->second;
}

std::string Kernel::canonicalName(const std::string& name) {
    std::string canonical = upper(name);
    for (const char* alias : {"\\DOSDEVICES\\", "\\GLOBAL??\\"}) {
        if (startsWith(canonical, alias)) {
            canonical = "\\??\\" + canonical.substr(std::string(alias).size());
        }
    }
    return canonical;
}

NTSTATUS Kernel::insertDevice(const std::string& name, DeviceObject* device) {
    const std::string key = canonicalName(name);
    // Only a name that starts with a backslash can be inserted.
    if (key.empty() || key[0] != '\\') {
        return STATUS_OBJECT_NAME_INVALID;
    }
    std::lock_guard lock(mutex_);
    // Device names and links share one namespace, so a name taken by either is a collision.
    if (deviceNames_.count(key) || links_.count(key)) {
        return STATUS_OBJECT_NAME_COLLISION;
    }
    // A weak pointer, so the name alone does not keep the device alive; resolve yields null once
    // the device is freed.
    deviceNames_[key] = device->weak_from_this();
    return STATUS_SUCCESS;
}

void Kernel::removeDevice(DeviceObject* device) {
    // A device created without a name was never inserted.
    if (device->name.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    deviceNames_.erase(canonicalName(device->name));
}

NTSTATUS Kernel::insertLink(const std::string& link, const std::string& target) {
    const std::string key = canonicalName(link);
    std::lock_guard lock(mutex_);
    if (deviceNames_.count(key) || links_.count(key)) {
        return STATUS_OBJECT_NAME_COLLISION;
    }
    // The target is stored as given and canonicalized only when resolve follows it.
    links_[key] = target;
    return STATUS_SUCCESS;
}

NTSTATUS Kernel::removeLink(const std::string& link) {
    std::lock_guard lock(mutex_);
    return links_.erase(canonicalName(link)) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

std::shared_ptr<DeviceObject> Kernel::resolve(const std::string& name) {
    std::lock_guard lock(mutex_);
    std::string key = canonicalName(name);
    // A chain of links is followed for up to 8 steps, so a loop of links ends as nullptr instead
    // of spinning.
    for (int depth = 0; depth < 8; ++depth) {
        if (auto link = links_.find(key); link != links_.end()) {
            key = canonicalName(link->second);
            continue;
        }
        if (auto device = deviceNames_.find(key); device != deviceNames_.end()) {
            // lock() gives null if the device object has already been freed.
            return device->second.lock();
        }
        return nullptr;
    }
    return nullptr;
}

bool Kernel::nameExists(const std::string& name) {
    const std::string key = canonicalName(name);
    std::lock_guard lock(mutex_);
    return deviceNames_.count(key) || links_.count(key);
}

void Kernel::createKey(const std::string& path) {
    std::lock_guard lock(mutex_);
    keys_.insert(upper(path));
}

bool Kernel::keyExists(const std::string& path) {
    std::lock_guard lock(mutex_);
    return keys_.count(upper(path)) != 0;
}

NTSTATUS Kernel::registerInterface(DeviceObject* physicalDevice, const Guid& interfaceClass,
                                   std::string* linkName) {
    // Requires a named physical device with a devnode, because the link name is built from the
    // devnode's instance ID.
    if (!physicalDevice || !physicalDevice->devNode || physicalDevice->name.empty()) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    std::string instance = physicalDevice->devNode->instanceId;
    std::replace(instance.begin(), instance.end(), '\\', '#');
    const std::string name = "\\??\\" + instance + "#" + guidToString(interfaceClass);
    std::lock_guard lock(mutex_);
    // Registering the same device and class again returns the existing link name and adds no
    // record.
    for (const InterfaceRecord& record : interfaces_) {
        if (record.physicalDevice == physicalDevice && record.interfaceClass == interfaceClass) {
            *linkName = record.linkName;
            return STATUS_SUCCESS;
        }
    }
    // A new interface starts disabled. Only setInterfaceState(true) creates its link.
    interfaces_.push_back({interfaceClass, name, physicalDevice->name, physicalDevice, false});
    *linkName = name;
    return STATUS_SUCCESS;
}

NTSTATUS Kernel::setInterfaceState(const std::string& linkName, bool enable) {
    std::string target;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(interfaces_.begin(), interfaces_.end(),
                               [&](const InterfaceRecord& r) { return r.linkName == linkName; });
        if (it == interfaces_.end()) {
            return STATUS_OBJECT_NAME_NOT_FOUND;
        }
        // Setting the state it already has does nothing, so a second enable does not hit a name
        // collision.
        if (it->enabled == enable) {
            return STATUS_SUCCESS;
        }
        it->enabled = enable;
        target = it->target;
    }
    // insertLink and removeLink take mutex_ themselves, so they are called after the scoped lock
    // has ended.
    return enable ? insertLink(linkName, target) : removeLink(linkName);
}

std::vector<std::string> Kernel::enabledInterfaces(const Guid& interfaceClass) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const InterfaceRecord& record : interfaces_) {
        if (record.enabled && record.interfaceClass == interfaceClass) {
            paths.push_back("\\\\?\\" + record.linkName.substr(4));
        }
    }
    return paths;
}

std::shared_ptr<DeviceObject> Kernel::newDevice() {
    auto device = std::make_shared<DeviceObject>();
    device->kernel = this;
    std::lock_guard lock(mutex_);
    // devices_ holds the owning pointer, keyed by the raw pointer that drivers use.
    devices_[device.get()] = device;
    return device;
}

void Kernel::releaseDevice(DeviceObject* device) {
    // Declared before the lock so that it is destroyed after the lock is released; a device freed
    // here is freed outside mutex_.
    std::shared_ptr<DeviceObject> last;
    std::lock_guard lock(mutex_);
    std::vector<std::string> links;
    for (auto it = interfaces_.begin(); it != interfaces_.end();) {
        if (it->physicalDevice == device) {
            // The device's interface records and their links go with it.
            links_.erase(canonicalName(it->linkName));
            it = interfaces_.erase(it);
        } else {
            ++it;
        }
    }
    if (auto it = devices_.find(device); it != devices_.end()) {
        last = std::move(it->second); // freed here unless a file object still holds it
        devices_.erase(it);
    }
}

// ---------------------------------------------------------------------------
// Device routines

namespace {
std::mutex driverDevicesMutex;
std::mutex stackMutex;
} // namespace

NTSTATUS IoCreateDevice(DriverObject* driver, std::size_t extensionSize, const std::string* name,
                        std::uint32_t deviceType, std::uint32_t characteristics, bool exclusive,
                        DeviceObject** device) {
    Kernel& kernel = *driver->kernel;
    std::shared_ptr<DeviceObject> created = kernel.newDevice();
    created->driver = driver;
    created->DeviceType = deviceType;
    created->Characteristics = characteristics;
    created->exclusive = exclusive;
    // Every new device starts with DO_DEVICE_INITIALIZING set.
    created->Flags = DO_DEVICE_INITIALIZING;
    if (extensionSize) {
        // The extension is rounded up to whole max_align_t units. For example, with a 16-byte
        // max_align_t, 20 bytes become 2 units (32 bytes), value-initialized to zero.
        const std::size_t units =
            (extensionSize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        created->extensionStorage = std::make_unique<std::max_align_t[]>(units);
        created->DeviceExtension = created->extensionStorage.get();
    }
    if (name) {
        created->name = *name;
        // On a rejected name the device is released again and the status returned, and *device is
        // left unwritten.
        if (NTSTATUS status = kernel.insertDevice(*name, created.get()); !NT_SUCCESS(status)) {
            created->name.clear();
            kernel.releaseDevice(created.get());
            return status;
        }
    }
    {
        std::lock_guard lock(driverDevicesMutex);
        driver->devices.push_back(created.get());
    }
    *device = created.get();
    return STATUS_SUCCESS;
}

void IoDeleteDevice(DeviceObject* device) {
    Kernel& kernel = *device->kernel;
    // Marked first, so that IoDetachDevice knows to free a device whose release is put off below.
    device->deleted.store(true);
    kernel.removeDevice(device);
    {
        std::lock_guard lock(driverDevicesMutex);
        std::erase(device->driver->devices, device);
    }
    kernel.power().forget(device);
    {
        // A device with another attached above it is freed when that one detaches.
        std::lock_guard lock(stackMutex);
        // The object stays alive until IoDetachDevice is called on it and finds it deleted.
        if (device->attachedDevice) {
            return;
        }
    }
    kernel.releaseDevice(device);
}

NTSTATUS IoCreateSymbolicLink(const std::string& link, const std::string& target) {
    return Kernel::current().insertLink(link, target);
}

NTSTATUS IoDeleteSymbolicLink(const std::string& link) {
    return Kernel::current().removeLink(link);
}

DeviceObject* IoAttachDeviceToDeviceStack(DeviceObject* source, DeviceObject* target) {
    std::lock_guard lock(stackMutex);
    // The source goes on top of whatever is already stacked on the target, and the device it
    // landed on is returned. Its StackSize is one more than that device's.
    DeviceObject* top = target;
    while (top->attachedDevice) {
        top = top->attachedDevice;
    }
    top->attachedDevice = source;
    source->attachedTo = top;
    source->StackSize = std::int8_t(top->StackSize + 1);
    return top;
}

void IoDetachDevice(DeviceObject* lower) {
    {
        std::lock_guard lock(stackMutex);
        if (DeviceObject* upperDevice = lower->attachedDevice) {
            upperDevice->attachedTo = nullptr;
            lower->attachedDevice = nullptr;
        }
    }
    // Only a device already deleted through IoDeleteDevice is freed here.
    if (lower->deleted.load()) {
        lower->kernel->releaseDevice(lower);
    }
}

DeviceObject* IoGetAttachedDevice(DeviceObject* device) {
    std::lock_guard lock(stackMutex);
    while (device->attachedDevice) {
        device = device->attachedDevice;
    }
    return device;
}

NTSTATUS IoRegisterDeviceInterface(DeviceObject* physicalDevice, const Guid& interfaceClass,
                                   std::string* symbolicLinkName) {
    return physicalDevice->kernel->registerInterface(physicalDevice, interfaceClass,
                                                     symbolicLinkName);
}

NTSTATUS IoSetDeviceInterfaceState(const std::string& symbolicLinkName, bool enable) {
    return Kernel::current().setInterfaceState(symbolicLinkName, enable);
}

NTSTATUS ZwOpenKey(const std::string& path) {
    // Only tells whether the key was created. The path is compared without regard to case.
    return Kernel::current().keyExists(path) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

} // namespace keldo::driver
