// "version_server": the static file server of content updates. It serves one
// version folder: the server version file and the content files it lists.
//
// Config entry: {"kind": "version_server", "port": 0, "folder": "<folder>",
// "platform": "Windows"}. The folder holds "version.json":
//
//   {"Name": "1.0.1", "Crc": "...", "ServerVersionName": "Version/ServerVersion.con",
//    "Files": [{"Name": "ZARUContent.pak", "Pak": "<folder to pack>", "Mount": "../../../ZARU/Content/",
//               "bMainVersion": true, "InstallationPath": "NONE"},
//              {"Name": "notes.txt", "File": "<file>", "InstallationPath": "Saved/Notes"},
//              {"Name": "old.pak", "bDiscard": true, "InstallationPath": "NONE"}]}
//
// Paths in it are relative to the folder. At start every "Pak" folder is
// packed (VeskPak's format) and every "File" read; each file's "Len" and "Crc"
// (SHA-256 of its bytes) are filled in unless given, and its "Link" is
// "http://127.0.0.1:<port>/<platform>/Content/<Name>" unless given ("{base}"
// in a given Link stands for "http://127.0.0.1:<port>"). "ServerVersionText",
// when given, is served as the version file instead ({base} replaced).
// "CutTo": N serves only the first N bytes of a file (with a matching
// Content-Length); "DropAfter": N announces the whole length, sends N bytes
// and closes the connection. The host's failure script applies as usual.
#include "HttpService.h"
#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "VeskPakArchive.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace LocalCloud
{
	namespace
	{
		namespace fs = std::filesystem;

		struct FServedFile
		{
			std::string Bytes;
			long long CutTo = -1;
			long long DropAfter = -1;
		};

		std::string Sha256Hex(const std::string& Bytes)
		{
			unsigned char Digest[EVP_MAX_MD_SIZE];
			unsigned int Len = 0;
			EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Len, EVP_sha256(), nullptr);
			static const char Hex[] = "0123456789ABCDEF";
			std::string Out;
			for (unsigned int I = 0; I < Len; ++I)
			{
				Out.push_back(Hex[Digest[I] >> 4]);
				Out.push_back(Hex[Digest[I] & 15]);
			}
			return Out;
		}

		bool ReadAll(const fs::path& Path, std::string& Out)
		{
			std::ifstream In(Path, std::ios::binary);
			if (!In)
			{
				return false;
			}
			Out.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
			return true;
		}

		// Packs Folder into a pak in memory (through a file beside the others).
		bool PackFolder(const fs::path& Folder, const std::string& MountPoint, const fs::path& Scratch, std::string& Out, std::string& Error)
		{
			std::vector<fs::path> Paths;
			std::error_code Ec;
			for (auto It = fs::recursive_directory_iterator(Folder, Ec); !Ec && It != fs::recursive_directory_iterator(); ++It)
			{
				if (It->is_regular_file())
				{
					Paths.push_back(It->path());
				}
			}
			if (Ec)
			{
				Error = "cannot read " + Folder.string();
				return false;
			}
			std::sort(Paths.begin(), Paths.end());
			TArray<VeskPak::FSource> Files;
			for (const fs::path& Path : Paths)
			{
				std::string Bytes;
				ReadAll(Path, Bytes);
				Files.Add(VeskPak::FSource{VeskUtf8ToString(fs::relative(Path, Folder).generic_string()), std::vector<uint8>(Bytes.begin(), Bytes.end())});
			}
			FString PakError;
			if (!VeskPak::Write(VeskUtf8ToString(Scratch.string()), VeskUtf8ToString(MountPoint), Files, nullptr, PakError))
			{
				Error = VeskStringToUtf8(PakError);
				return false;
			}
			const bool bRead = ReadAll(Scratch, Out);
			fs::remove(Scratch, Ec);
			return bRead;
		}

		std::string ReplaceBase(std::string Text, const std::string& Base)
		{
			for (size_t At = Text.find("{base}"); At != std::string::npos; At = Text.find("{base}", At + Base.size()))
			{
				Text.replace(At, 6, Base);
			}
			return Text;
		}

		class FVersionServer : public FHttpService
		{
		public:
			explicit FVersionServer(const FServiceContext& Context)
				: FHttpService(Context)
				, Folder(Context.Config.value("folder", std::string()))
				, Platform(Context.Config.value("platform", std::string("Windows")))
			{
			}

			int Start(int Port) override
			{
				std::string Error;
				if (!LoadFolder(Error))
				{
					std::fprintf(stderr, "version_server %s: %s\n", Name.c_str(), Error.c_str());
					return 0;
				}
				const int Bound = FHttpService::Start(Port);
				std::lock_guard<std::mutex> Lock(Mutex);
				BuildVersionFile("http://127.0.0.1:" + std::to_string(Bound));
				return Bound;
			}

		protected:
			void RegisterRoutes() override
			{
				Route("GET", "/.*", [this](const httplib::Request& Request, httplib::Response& Response) { Serve(Request, Response); });
			}

		private:
			bool LoadFolder(std::string& Error)
			{
				const fs::path Root = fs::absolute(Folder);
				std::string Text;
				if (!ReadAll(Root / "version.json", Text))
				{
					Error = "no version.json in " + Root.string();
					return false;
				}
				Description = Json::parse(Text, nullptr, false);
				if (!Description.is_object())
				{
					Error = "version.json is not a JSON object";
					return false;
				}
				for (const Json& Entry : Description.value("Files", Json::array()))
				{
					const std::string FileName = Entry.value("Name", std::string());
					FServedFile Served;
					if (Entry.contains("Pak"))
					{
						if (!PackFolder(Root / Entry["Pak"].get<std::string>(), Entry.value("Mount", std::string("../../../ZARU/Content/")),
								Root / (".packing-" + std::to_string(getpid()) + ".pak"), Served.Bytes, Error))
						{
							return false;
						}
					}
					else if (Entry.contains("File") && !ReadAll(Root / Entry["File"].get<std::string>(), Served.Bytes))
					{
						Error = "cannot read " + Entry["File"].get<std::string>();
						return false;
					}
					Served.CutTo = Entry.value("CutTo", -1LL);
					Served.DropAfter = Entry.value("DropAfter", -1LL);
					Files[FileName] = std::move(Served);
				}
				return true;
			}

			void BuildVersionFile(const std::string& Base)
			{
				const std::string VersionPath = "/" + Platform + "/" + Description.value("ServerVersionName", std::string("Version/ServerVersion.con"));
				VersionFilePath = VersionPath;
				if (Description.contains("ServerVersionText"))
				{
					VersionFile = ReplaceBase(Description["ServerVersionText"].get<std::string>(), Base);
					return;
				}
				Json Version = {{"Name", Description.value("Name", std::string("1.0.0"))}, {"Crc", Description.value("Crc", std::string())}, {"Content", Json::array()}};
				for (const Json& Entry : Description.value("Files", Json::array()))
				{
					const std::string FileName = Entry.value("Name", std::string());
					const FServedFile& Served = Files[FileName];
					Json Record = Json::object();
					Record["Len"] = Entry.contains("Len") ? Entry["Len"] : Json(Served.Bytes.size());
					Record["Link"] = Entry.contains("Link") ? Json(ReplaceBase(Entry["Link"].get<std::string>(), Base)) : Json(Base + "/" + Platform + "/Content/" + FileName);
					Record["Crc"] = Entry.contains("Crc") ? Entry["Crc"] : Json(Sha256Hex(Served.Bytes));
					Record["bMainVersion"] = Entry.value("bMainVersion", false);
					Record["InstallationPath"] = Entry.value("InstallationPath", std::string("NONE"));
					Record["bDiscard"] = Entry.value("bDiscard", false);
					Version["Content"].push_back(Record);
				}
				VersionFile = Version.dump();
			}

			void Serve(const httplib::Request& Request, httplib::Response& Response)
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				if (Request.path == VersionFilePath)
				{
					Response.set_content(VersionFile, "application/octet-stream");
					return;
				}
				const std::string Prefix = "/" + Platform + "/Content/";
				const auto Found = Request.path.rfind(Prefix, 0) == 0 ? Files.find(Request.path.substr(Prefix.size())) : Files.end();
				if (Found == Files.end())
				{
					Response.status = 404;
					Response.set_content("not found", "text/plain");
					return;
				}
				const FServedFile& Served = Found->second;
				if (Served.DropAfter >= 0)
				{
					const std::string Bytes = Served.Bytes;
					const size_t Send = std::min(Bytes.size(), size_t(Served.DropAfter));
					Response.set_content_provider(Bytes.size(), "application/octet-stream",
						[Bytes, Send](size_t Offset, size_t Length, httplib::DataSink& Sink) {
							if (Offset >= Send)
							{
								return false; // closes the connection short of the announced length
							}
							Sink.write(Bytes.data() + Offset, std::min(Length, Send - Offset));
							return true;
						});
					return;
				}
				const size_t Length = Served.CutTo >= 0 ? std::min(Served.Bytes.size(), size_t(Served.CutTo)) : Served.Bytes.size();
				Response.set_content(Served.Bytes.substr(0, Length), "application/octet-stream");
			}

			const std::string Folder;
			const std::string Platform;
			Json Description;
			std::map<std::string, FServedFile> Files;
			std::mutex Mutex;
			std::string VersionFilePath;
			std::string VersionFile;
		};
	}

	LOCALCLOUD_REGISTER_SERVICE("version_server", [](const FServiceContext& Context) { return std::make_unique<FVersionServer>(Context); });
}
