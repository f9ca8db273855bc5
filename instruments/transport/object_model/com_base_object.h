#pragma once
// A layer object: the COM face of one database object. It answers
// IBaseObject from the object's states and members, tells its clients of
// the object's changes through IBaseObjectEvents::NotifyUpdate, and lets a
// method wait for the module's acknowledgement of an operation.
//
//     class ComE1Statistic : public ComBaseObject<ComE1Statistic, CLSID_ComE1Statistic, IE1Statistic> { ... };
//
// While some client is connected to IBaseObjectEvents the object observes
// its database object and keeps it visible to the module (for a copy that
// the module owns). `OwnEvents` are the class's further source interfaces.
//
// The binding is safe at teardown: each method body runs in Frame under the
// database key of the manager that held the object when it was bound, and
// SetDbObject/ReleaseDbObject change the binding under the same key. So a
// call either completes before its host unbinds it (and the record goes), or
// finds no object and answers E_POINTER. A wait for the module (for the
// acknowledgement of an operation, or within a send of the database) leaves
// the key while it waits, so that neither the module's messages nor a
// teardown wait on the call.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <type_traits>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/object_model/base_object_events.h"
#include "instruments/transport/object_model/com_base.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/runtime/ansi_text.h"
#include "instruments/transport/object_model/com_conversions.h"
#include "instruments/transport/object_model/db_object_key.h"
#include "instruments/transport/object_model/member_bounds.h"
#include "instruments/transport/object_model/member_property.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/object_model/operation_signal.h"
#include "instruments/transport/object_model/record_change.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/observer.h"
#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/win/thread.h"

namespace quor::transport {

// The observer type under which a layer object hears of its database object.
inline constexpr BYTE kComObserverType = 0x40;

template <class T, CLSID Clsid, class Itf, IID Iid = Itf::iid, GUID Libid = LIBID_PirrowLib,
          class... OwnEvents>
class ComBaseObject
    : public WithoutClassInfo<
          ComBase<T, Clsid, Itf, Iid, Libid, quor::com::ConnectionPoints<IBaseObjectEvents, OwnEvents...>>>,
      public Observer,
      public CProxyIBaseObjectEvents<T> {
    using Base = WithoutClassInfo<
        ComBase<T, Clsid, Itf, Iid, Libid, quor::com::ConnectionPoints<IBaseObjectEvents, OwnEvents...>>>;

public:
    using coclass =
        quor::com::Coclass<quor::com::Implements<Itf, IMPLTYPEFLAG_FDEFAULT>,
                           quor::com::Implements<IBaseObjectEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE>,
                           quor::com::Implements<OwnEvents, IMPLTYPEFLAG_FSOURCE>...>;

    HRESULT FinalConstruct() override {
        dbObject_ = nullptr;
        return Base::FinalConstruct();
    }
    void FinalRelease() override {
        StopObserving();
        Base::FinalRelease();
    }

    const char* GetProgId() override { return LayerProgId<T>(); }

    // ---- IBaseObject ----
    HRESULT GetObjectState(EObjectState* state) override {
        return this->Frame(IBaseObject::iid, [&] {
            if (!state) ComInstrumentErrorInfo::Throw(E_POINTER);
            *state = static_cast<EObjectState>(RequireDbObject()->GetState());
        });
    }
    HRESULT GetMemberState(BSTR memberId, EObjectState* state) override {
        return this->Frame(IBaseObject::iid, [&] {
            if (!state) ComInstrumentErrorInfo::Throw(E_POINTER);
            DbObject* object = RequireDbObject();
            DbObjectKey key(object);
            *state = static_cast<EObjectState>(FindMember(object, memberId).GetState());
        });
    }
    HRESULT GetMemberMinValue(BSTR memberId, VARIANT* value) override {
        return MemberBoundOf(memberId, Bound::Minimum, value);
    }
    HRESULT GetMemberMaxValue(BSTR memberId, VARIANT* value) override {
        return MemberBoundOf(memberId, Bound::Maximum, value);
    }
    // The names of the object's members in name order.
    HRESULT GetAvailableMembers(IMemberList** members) override {
        return this->Frame(IBaseObject::iid, [&]() -> HRESULT {
            if (!members) ComInstrumentErrorInfo::Throw(E_POINTER);
            *members = nullptr;
            std::list<std::string> names;
            for (const DbDataBase* member : RequireDbObject()->GetMembers()) names.push_back(member->GetIdentifier().GetName());
            CComPtr<ComMemberList> list;
            const HRESULT made = ComMemberList::CreateInstance(&list.p);
            if (FAILED(made)) return made;
            list->AddStrings(std::move(names));
            *members = list.Detach();
            return S_OK;
        });
    }

    // ---- for the server's own code ----
    // Waits for the calls in flight; those after it answer E_POINTER.
    virtual HRESULT ReleaseDbObject() {
        SetDbObject(nullptr);
        return S_OK;
    }
    // The observation of the object given before ends first: that object may
    // be deleted before the clients leave. Under the key of the manager of
    // the old binding and of the new one.
    virtual void SetDbObject(DbObject* object) {
        DbManager* const before = manager_.load();
        {
            BindingKey old(before);
            BindingKey fresh(object ? object->GetDbManager() : nullptr);
            if (object != observed_) StopObserving();
            // A call that finds no manager reads the object unguarded: the
            // manager is given before the object and taken after it.
            if (object) manager_ = object->GetDbManager();
            dbObject_ = object;
            if (!object) manager_ = nullptr;
        }
        // A call that found the old manager may still be taking or leaving
        // its key: the manager must not go before it has.
        if (before && before != manager_.load() && before->GetLock().GetOwner() != GetCurrentThreadId())
            for (unsigned keyed = keyed_calls_.load(); keyed != 0; keyed = keyed_calls_.load()) keyed_calls_.wait(keyed);
    }
    // Only under the binding's key (in a method body) or on the thread
    // that binds.
    DbObject* GetDbObject() const { return dbObject_; }

    // Arms a wait before the request that the module is to acknowledge.
    OperationSignal::Ticket ArmOperation() { return operation_.Arm(); }
    // Waits for SignalOperation after `ticket`; raises ExceptionUnexpectedFailure
    // "Operation TimeOut" when it does not come within `timeout` ms. The
    // method body's key is left for the wait, so that neither the module's
    // acknowledgement nor a teardown waits on the call; the object may be
    // unbound when it returns.
    void WaitForOperation(OperationSignal::Ticket ticket, std::uint16_t timeout) {
        bool signalled = false;
        {
            KeyLeft left(manager_.load());
            signalled = operation_.Wait(ticket, std::chrono::milliseconds(timeout));
        }
        if (!signalled) throw ExceptionUnexpectedFailure("Operation TimeOut", "ComBaseObject", __LINE__);
    }
    // Arms and waits: for a signal that cannot come before the call.
    virtual void WaitForOperation(std::uint16_t timeout) { WaitForOperation(ArmOperation(), timeout); }
    virtual void SignalOperation() { operation_.Signal(); }

    // The database object's notifications: each connected client is told,
    // with an empty text; it reads what it needs.
    void Update(Subject* subject, Argument*) override {
        if (!subject) return;
        CComBSTR empty(u"");
        this->Fire_NotifyUpdate(empty);
    }

protected:
    ComBaseObject() = default;

    // Runs a method body as ComBase does, under the binding's key.
    template <class Body>
    HRESULT Frame(REFIID methodIid, Body&& body) {
        return Base::Frame(methodIid, [&]() -> decltype(auto) {
            CallKey key(keyed_calls_, manager_);
            // The unbinding waits for the call, so its record outlives a
            // wait for the module that leaves the key.
            DbKeyWaits leaving(DbKeyWaits::Left);
            return body();
        });
    }

    // A put or a method: Frame, the record's change kept to the one rule of
    // record_change.h. A failed HRESULT returned rolls back as a throw does.
    // A body that takes the change names what else it reaches.
    template <class Body>
    HRESULT Change(REFIID methodIid, Body&& body) {
        return Frame(methodIid, [&]() -> HRESULT {
            RecordChange change(dbObject_.load());
            const auto run = [&] {
                if constexpr (std::is_invocable_v<Body&, RecordChange&>) return body(change);
                else return body();
            };
            if constexpr (std::is_void_v<decltype(run())>) {
                run();
            } else {
                const HRESULT result = run();
                if (FAILED(result)) return result;
                change.Commit();
                return result;
            }
            change.Commit();
            return S_OK;
        });
    }

    // The database object, or E_POINTER when there is none.
    DbObject* RequireDbObject() const {
        DbObject* object = dbObject_;
        if (!object) ComInstrumentErrorInfo::Throw(E_POINTER);
        return object;
    }
    // The database object as the kind a method needs, or E_POINTER.
    template <class Db>
    Db* RequireDbObjectAs() const {
        Db* object = dynamic_cast<Db*>(dbObject_.load());
        if (!object) ComInstrumentErrorInfo::Throw(E_POINTER);
        return object;
    }

    // A property bound to a member of the database object (member_property.h),
    // named by its accessor or, on a described record, by its handle
    // (`GetMemberProperty<DbRecord>(iid, kHandle, out)`).
    template <class Db, class Member, class Out>
    HRESULT GetMemberProperty(REFIID methodIid, Member& (Db::*member)(), Out* out) {
        return GetMemberPropertyOf<Db>(methodIid, member, out);
    }
    template <class Db, class Handle, class Out>
        requires(!std::is_member_function_pointer_v<Handle>)
    HRESULT GetMemberProperty(REFIID methodIid, Handle handle, Out* out) {
        return GetMemberPropertyOf<Db>(methodIid, handle, out);
    }
    template <class Db, class Member, class In>
    HRESULT PutMemberProperty(REFIID methodIid, Member& (Db::*member)(), In value) {
        return PutMemberPropertyOf<Db>(methodIid, member, value);
    }
    template <class Db, class Handle, class In>
        requires(!std::is_member_function_pointer_v<Handle>)
    HRESULT PutMemberProperty(REFIID methodIid, Handle handle, In value) {
        return PutMemberPropertyOf<Db>(methodIid, handle, value);
    }

    // The first connection of a client observes the object and makes it
    // visible; the last one ended undoes both. A refused connection (no
    // database object) is undone by the point.
    HRESULT connection_made(const IID& point, DWORD) override {
        if (point != IBaseObjectEvents::iid) return S_OK;
        return this->Frame(IID_IConnectionPoint, [&] {
            DbObject* object = RequireDbObject();
            DbObjectKey key(object);
            if (connections_ == 0) {
                object->Register(this, kComObserverType);
                observed_ = object;
                object->SetVisibility(true);
            }
            ++connections_;
        });
    }
    HRESULT connection_ended(const IID& point, DWORD) override {
        if (point != IBaseObjectEvents::iid) return S_OK;
        return this->Frame(IID_IConnectionPoint, [&] {
            DbObject* object = RequireDbObject();
            DbObjectKey key(object);
            if (connections_ == 0) return;
            if (--connections_ == 0) {
                object->SetVisibility(false);
                object->Unregister(this);
                observed_ = nullptr;
            }
        });
    }

private:
    // The key of a manager, none for an object no manager holds (nothing
    // else can reach it).
    class BindingKey {
    public:
        explicit BindingKey(DbManager* manager) : lock_(manager ? &manager->GetLock() : nullptr) {
            if (lock_) lock_->Lock();
        }
        ~BindingKey() { Leave(); }
        BindingKey(const BindingKey&) = delete;
        BindingKey& operator=(const BindingKey&) = delete;

        bool Held() const { return lock_ != nullptr; }
        void Leave() {
            if (lock_) lock_->Unlock();
            lock_ = nullptr;
        }

    private:
        DbAccessLock* lock_;
    };
    // A method body's key: counted from before the manager is read until the
    // key is left, so that an unbinding knows when the manager is free.
    class CallKey {
    public:
        CallKey(std::atomic<unsigned>& count, const std::atomic<DbManager*>& manager)
            : count_(count), key_(Counted(count, manager)) {
            if (!key_.Held()) Leave();
        }
        ~CallKey() {
            if (!key_.Held()) return;
            key_.Leave();
            Leave();
        }
        CallKey(const CallKey&) = delete;
        CallKey& operator=(const CallKey&) = delete;

    private:
        static DbManager* Counted(std::atomic<unsigned>& count, const std::atomic<DbManager*>& manager) {
            count.fetch_add(1);
            return manager.load();
        }
        void Leave() {
            if (count_.fetch_sub(1) == 1) count_.notify_all();
        }
        std::atomic<unsigned>& count_;
        BindingKey key_;
    };
    // The method body's level of the key, left for a scope.
    class KeyLeft {
    public:
        explicit KeyLeft(DbManager* manager) : lock_(manager ? &manager->GetLock() : nullptr) {
            if (lock_ && lock_->GetOwner() == GetCurrentThreadId()) lock_->Unlock();
            else lock_ = nullptr;
        }
        ~KeyLeft() {
            if (lock_) lock_->Lock();
        }
        KeyLeft(const KeyLeft&) = delete;
        KeyLeft& operator=(const KeyLeft&) = delete;

    private:
        DbAccessLock* lock_;
    };

    template <class Db, class Member, class Out>
    HRESULT GetMemberPropertyOf(REFIID methodIid, Member member, Out* out) {
        return this->Frame(methodIid, [&] {
            if (!out) ComInstrumentErrorInfo::Throw(E_POINTER);
            Db* object = RequireDbObjectAs<Db>();
            DbObjectKey key(object);
            ReadMemberProperty(*object, member, out);
        });
    }
    template <class Db, class Member, class In>
    HRESULT PutMemberPropertyOf(REFIID methodIid, Member member, In value) {
        return this->Change(methodIid, [&] {
            Db* object = RequireDbObjectAs<Db>();
            DbObjectKey key(object);
            WriteMemberProperty(*object, member, value);
        });
    }
    HRESULT MemberBoundOf(BSTR memberId, Bound bound, VARIANT* value) {
        return this->Frame(IBaseObject::iid, [&] {
            if (!value) ComInstrumentErrorInfo::Throw(E_POINTER);
            DbObject* object = RequireDbObject();
            DbObjectKey key(object);
            *value = MemberBound(FindMember(object, memberId), bound);
        });
    }
    // A null name is the empty name; an unknown one raises "Attribute not found".
    static DbDataBase& FindMember(DbObject* object, BSTR memberId) {
        DbDataBase* member = object->FindMember(DbDataIdentifier(WideToAnsi(quor::com::bstr_view(memberId))));
        if (!member) throw ExceptionInvalidIdentifierError("Attribute not found", "ComBaseObject", __LINE__);
        return *member;
    }
    // A destroyed or unbound object that clients still watched ends what
    // their last Unadvise would have: no observer is left behind.
    void StopObserving() {
        BindingKey bound(manager_.load());
        DbObject* observed = observed_;
        if (!observed) return;
        DbObjectKey key(observed);
        observed->SetVisibility(false);
        observed->Unregister(this);
        observed_ = nullptr;
        connections_ = 0;
    }

    std::atomic<DbManager*> manager_{nullptr};
    std::atomic<unsigned> keyed_calls_{0};
    std::atomic<DbObject*> dbObject_{nullptr};
    // The connections to IBaseObjectEvents; changed under the database key.
    std::uint32_t connections_ = 0;
    DbObject* observed_ = nullptr;
    OperationSignal operation_;
};

}  // namespace quor::transport
