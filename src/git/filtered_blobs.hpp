#pragma once
// Blobs as git's checkout writes them, converted by git itself: a filter driver's smudge step, a
// `working-tree-encoding`, ident keywords and line endings, for the files the library cannot
// convert as git does.
//
// One `git cat-file -z --batch --filters` child converts every blob asked of one FilteredBlobs,
// so an operation writing thousands of such files starts one git, not one a file. It starts at
// the first conversion, through the runner's fences (refuse_waiting_run, the Git child
// environment, English messages), and ends with the object.
//
// git reads the attribute files of the work tree (and info/attributes, the user's and the
// system's; `cat-file` reads no index) and keeps a folder's while it asks about paths there:
// where one may have changed since (the writer put or took away an attribute file, or replaced a
// folder), attributes_changed() makes the next conversion start a new child, which reads them as
// a git started then would.
//
// git 2.39 prints, in front of a converted blob, the size of the blob as stored, not of what it
// writes: each answer is therefore ended by a line of our own (a name that is no object, made
// afresh for each child, so no file's text can hold it), and the bytes before it are the answer.
#include <memory>
#include <string>

namespace qm::process {
class PipedChild;
}

namespace qm::git {

class FilteredBlobs {
public:
    // `workdir`: the work tree's top, where git runs.
    explicit FilteredBlobs(std::string workdir);
    ~FilteredBlobs();
    FilteredBlobs(const FilteredBlobs&) = delete;
    FilteredBlobs& operator=(const FilteredBlobs&) = delete;

    // The bytes git's checkout writes for the blob `oid_hex` at the repository-relative `path`.
    // Throws AppError Git with git's words where git cannot read or convert it (the child is
    // ended then, a later call starting another), and the refusals of refuse_waiting_run.
    std::string convert(const std::string& path, const std::string& oid_hex);

    // The attribute files git read may be other than they were: the next conversion
    // starts a new child.
    void attributes_changed();

private:
    struct Child;
    void start();
    void end();
    // A path git's batch input cannot carry (it drops white space at the front of the path):
    // converted by a child of its own.
    std::string convert_alone(const std::string& path, const std::string& oid_hex);

    std::string workdir_;
    std::unique_ptr<Child> child_;
};

}  // namespace qm::git
