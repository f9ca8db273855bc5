#pragma once
// A scoped holder of an object's lock, which may be left early (before a
// notification) and is then not left a second time.
namespace SelvarTools {

template <class T>
class CAutoLock {
public:
    explicit CAutoLock(T* object) : m_pObj(object) {
        if (m_pObj) {
            m_pObj->Lock();
            m_bLocked = true;
        }
    }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;
    virtual ~CAutoLock() {
        if (m_pObj && m_bLocked) m_pObj->Unlock();
    }

    void Unlock() {
        if (m_pObj && m_bLocked) {
            m_pObj->Unlock();
            m_bLocked = false;
        }
    }

private:
    T* m_pObj;
    bool m_bLocked = false;
};

}  // namespace SelvarTools
