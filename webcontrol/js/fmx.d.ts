// Type declarations of the bridge object fmx that the web control publishes to its page, and of
// the promise client in fmx-client.js. The members of Fmx are the control's script-visible
// members, in the control's order: signals, slots, invokable methods. Compile pages with the
// tsconfig.json beside this file: the engine runs ES5 with Promise.

/** A signal of the bridge: the page connects functions to it. */
interface FmxSignal<Args extends unknown[]> {
    connect(handler: (...args: Args) => void): void;
    disconnect(handler: (...args: Args) => void): void;
}

interface Fmx {
    // Signals.
    /** An error text of a transfer or of a host request, after the call that caused it. */
    readonly ajaxError: FmxSignal<[response_data: string]>;
    /** Bytes moved so far by the running transfer, and its total (-1 or 0 when unknown). */
    readonly ajaxProgress: FmxSignal<[bytes_received: number, bytes_total: number]>;
    /** A transfer's result text, after the call that started it. */
    readonly ajaxSuccess: FmxSignal<[response_data: string]>;
    /** A message of the host. */
    readonly controlMessage: FmxSignal<[response_data: string]>;
    /** The find key was pressed. */
    readonly findInDocument: FmxSignal<[]>;
    /** The find-next key was pressed. */
    readonly findNextInDocument: FmxSignal<[]>;
    /** The find-previous key was pressed. */
    readonly findPrevInDocument: FmxSignal<[]>;
    /** The host asks the page to fetch its data again. */
    readonly resetData: FmxSignal<[]>;

    // Slots. The ...Deferrer slots, the remote... handlers, the ...KeyHandler slots and setup
    // are the control's own: a page never calls them, and a call does not compile ("this: never").
    ajaxErrorDeferrer(this: never): void;
    ajaxSuccessDeferrer(this: never): void;
    alertTaskbar(): void;
    controlMessageDeferrer(this: never): void;
    createPDF(qsFilename: string, qsdata: string, qspage_config: string): boolean;
    exportPDF(): void;
    findInDocumentKeyHandler(this: never): void;
    findNextInDocumentKeyHandler(this: never): void;
    findPrevInDocumentKeyHandler(this: never): void;
    loadFinished(): void;
    print(): void;
    quitApplication(): void;
    remoteRequestError(this: never, network_error: number): void;
    remoteRequestFinished(this: never): void;
    remoteRequestProgress(this: never, bytes_received: number, bytes_total: number): void;
    remoteRequestReadyRead(this: never): void;
    remoteSslErrors(this: never, ssl_errors: unknown[]): void;
    remoteSyncFinished(this: never): void;
    remoteSyncReadyRead(this: never): void;
    resetDataDeferrer(this: never): void;
    setup(this: never): void;
    syncronizeData(bState: boolean): void;
    toggleFullscreen(): boolean;
    zoomDefault(): void;
    zoomIn(): void;
    zoomOut(): void;

    // Invokable methods.
    /** A request; the method in capitals (a host request takes only GET and POST). */
    ajax(qsajax_type: FmxMethod, qsurl: string, qsdata: string, qsdata_type: string): string;
    ajaxOption(qsdata_type: "clear" | "binary" | "no-certificate-check" | "header",
               qsdata: string): string;
    /** The user's language; also tells the control the page is ready, as loadFinished() does. */
    currentLanguage(): string;
    environmentValue(qs_environment_variable_name: string): string;
    getDirectory(qsTitle: string, qsFilename: string): string;
    getSpellcheckDictionaries(): string;
    getSpellcheckGuesses(qsword: string): string;
    highlightText(qsMessage: string): void;
    ignoreSpellcheckWord(qsword: string): void;
    isVisible(): boolean;
    learnSpellcheckWord(qsword: string): void;
    openUrlInBrowser(qsurl: string): string;
    setSpellcheckDictionary(qsLanguage: string): boolean;
    spellcheckWord(qsword: string): boolean;
    storageLocation(qs_storage_location_name: FmxStorageLocationName): string;
}

/** Methods of fmx.ajax: a host request takes GET and POST, a transfer also PUT and DELETE, a
 *  storage request also PROPFIND. */
type FmxMethod = "GET" | "POST" | "PUT" | "DELETE" | "PROPFIND";
type FmxHostMethod = "GET" | "POST";
type FmxHttpMethod = "GET" | "POST" | "PUT" | "DELETE";

/** Every folder name storageLocation knows; another name would give the desktop. */
type FmxStorageLocationName =
    | "DocumentsLocation" | "PicturesLocation" | "PublicationsLocation" | "SettingsLocation"
    | "DesktopLocation" | "FontsLocation" | "ApplicationsLocation" | "MusicLocation"
    | "MoviesLocation" | "TempLocation" | "HomeLocation" | "DataLocation" | "CacheLocation";

/** What went wrong, as the client tells it. */
type FmxErrorKind =
    | "host"       // the host refused a request (its exception) or the control has no host binding
    | "parse"      // a reply that should be JSON or a listing is not
    | "usage"      // the call itself is wrong: a bad header, a field name, a URL of another kind
    | "http"       // the server answered with an error status
    | "network"    // no answer: refused connection, unknown host, closed connection
    | "timeout"    // the connection timed out
    | "tls"        // the TLS handshake failed (an untrusted certificate, for one)
    | "proxy"      // the proxy refused or could not be reached
    | "protocol"   // a URL scheme or operation the network library does not know
    | "storage"    // the storage transfer refused its fields or a local file
    | "cancelled"; // cancelled by the page, or stopped by another transfer

declare class FmxError extends Error {
    constructor(kind: FmxErrorKind, message: string, fields?: {
        status?: number; code?: number; url?: string; remoteMessage?: string; detail?: unknown;
    });
    readonly name: "FmxError";
    readonly kind: FmxErrorKind;
    /** The HTTP status when the server's answer tells one, else 0. */
    readonly status: number;
    /** The control's network error number (203 for a missing remote file, 99 local), else 0. */
    readonly code: number;
    /** The request's URL or path; for storage requests where the control sends it. */
    readonly url: string;
    /** The server's own text, if it sent one. */
    readonly remoteMessage: string;
    /** The error object or text as the control gave it. */
    readonly detail: unknown;
}

interface FmxProgress {
    loaded: number;
    /** null while the total is unknown. */
    total: number | null;
    /** 0 to 100; null while the total is unknown. */
    percent: number | null;
}

/** The control's transfer timeouts, whole seconds, 0 for none (defaults: 30 and 60). */
interface FmxTimeouts {
    /** Until the connection stands. */
    connect?: number;
    /** While nothing moves either way. */
    idle?: number;
}

interface FmxStorageOptions {
    /** Raw headers sent with the request, name to value. */
    headers?: { [name: string]: string };
    noCertificateCheck?: boolean;
    onProgress?: (progress: FmxProgress) => void;
    /** This transfer's timeouts, over the client's own (setTimeouts). */
    timeout?: FmxTimeouts;
}

interface FmxTransferOptions extends FmxStorageOptions {
    /** The reply's bytes as a Uint8Array instead of text. */
    binary?: boolean;
    /** The reply parsed as JSON; a reply that is not JSON rejects with kind "parse". */
    json?: boolean;
}

/** A queued transfer; cancel() withdraws it while queued and stops it while it runs. */
interface FmxTransfer<T> extends Promise<T> {
    /** True when the cancel was asked for; the promise tells how the transfer ended. False once
     *  the transfer has ended or was already cancelled. */
    cancel(): boolean;
}

/** Where a folder or file lies in the storage service: host is its base URL, or "localhost". */
interface FmxStoragePlace {
    host: string;
    key: string;
    path?: string;
    name?: string;
}

/** A file in the storage service: download, upload and a remote remove need its name. */
interface FmxStorageFile extends FmxStoragePlace {
    name: string;
}

/** A folder of the local emulation, which removes whole folders. */
interface FmxLocalFolder extends FmxStoragePlace {
    host: "localhost";
    name?: undefined;
}

/** A transfer's body: form fields, or a ready text (sent as UTF-8, without NUL characters). */
type FmxBody = FmxFormFields | string | null | undefined;

/** The listeners of the client's events. */
interface FmxClientEvents {
    message: (text: string) => void;
    reset: () => void;
    find: () => void;
    findNext: () => void;
    findPrev: () => void;
    error: (error: FmxError) => void;
    unclaimed: (signal: { signal: "ajaxSuccess"; text: string }) => void;
}

interface FmxStorageEntry {
    name: string;
    size: number;
    /** null when the listing gives no readable date. */
    modified: Date | null;
    folder: boolean;
}

type FmxFormFields = { [name: string]: string | number | boolean | null | undefined };

interface FmxClient {
    readonly fmx: Fmx;
    /** A host request (/app/Controller/action/...), its reply parsed as JSON. */
    host<T = unknown>(method: FmxHostMethod, path: string, data?: FmxFormFields | string):
        Promise<T>;
    /** A message to the host: POST /app/ControlContext/<action>; resolves with {}. */
    send(action: string, fields?: FmxFormFields): Promise<Record<string, never>>;
    transfer(method: FmxHttpMethod, url: string, data: FmxBody,
             options: FmxTransferOptions & { binary: true; json?: false }):
        FmxTransfer<Uint8Array>;
    transfer<T = unknown>(method: FmxHttpMethod, url: string, data: FmxBody,
                          options: FmxTransferOptions & { json: true; binary?: false }):
        FmxTransfer<T>;
    transfer(method: FmxHttpMethod, url: string, data?: FmxBody,
             options?: FmxTransferOptions & { binary?: false; json?: false }):
        FmxTransfer<string>;
    /** Options whose binary or json flag is not known here: the result is not known either. */
    transfer(method: FmxHttpMethod, url: string, data: FmxBody, options: FmxTransferOptions):
        FmxTransfer<unknown>;
    download(place: FmxStorageFile, options?: FmxStorageOptions): FmxTransfer<"transfer complete">;
    upload(place: FmxStorageFile, options?: FmxStorageOptions): FmxTransfer<"transfer complete">;
    list(place: FmxStoragePlace, options?: FmxStorageOptions): FmxTransfer<FmxStorageEntry[]>;
    remove(place: FmxStorageFile | FmxLocalFolder, options?: FmxStorageOptions):
        FmxTransfer<string>;
    on<E extends keyof FmxClientEvents>(event: E, listener: FmxClientEvents[E]): FmxClient;
    off<E extends keyof FmxClientEvents>(event: E, listener: FmxClientEvents[E]): FmxClient;
    /** Resolves once the document is ready and the control has been told so. */
    ready(): Promise<FmxClient>;
    /** Transfers queued or running. */
    pending(): number;
    /** The timeouts of the transfers started from now on that give none of their own. */
    setTimeouts(timeouts: FmxTimeouts): FmxClient;
}

/** The client of a bridge, fmx when none is given; always the same client for one bridge. */
declare function fmxClient(bridge?: Fmx): FmxClient;

declare var fmx: Fmx;

interface Window {
    fmx: Fmx;
    fmxClient: typeof fmxClient;
    FmxError: typeof FmxError;
}

// ---------------------------------------------------------------------------------------------
// Files inside the folders the host grants its pages.

interface Fmx {
    // Invokable methods for files, after the control's others. Each answers JSON text: "{}"
    // when done, {"error": kind, "message": text} when refused or failed.
    /** {"entries": FmxFolderEntry[]} */
    listFolder(qsPath: string): string;
    /** {"text": the content}, for UTF-8 files. */
    readTextFile(qsPath: string): string;
    /** {"base64": the content}. */
    readBinaryFile(qsPath: string): string;
    writeTextFile(qsPath: string, qsText: string, bAppend: boolean): string;
    writeBinaryFile(qsPath: string, qsBase64: string, bAppend: boolean): string;
    makeFolder(qsPath: string): string;
    removeFile(qsPath: string): string;
    /** Copies a local file into the storage folder under the "/"-separated name given. */
    copyToStorage(qsPath: string, qsStorageName: string): string;
    /** Copies a file of the storage folder to a local path. */
    copyFromStorage(qsStorageName: string, qsPath: string): string;
}

/** One entry of a listed folder; links are listed as themselves. */
interface FmxFolderEntry {
    name: string;
    kind: "file" | "folder" | "link" | "other";
    /** Bytes, for files; 0 for the other kinds. */
    size: number;
    /** Last modification, UTC, ISO 8601. */
    modified: string;
}

/**
 * Promise calls of the file members. Each rejects with an FmxError of kind "storage" whose
 * detail is the control's {"error", "message"} object; its error is "not granted", "bad path",
 * "not found", "not a file", "not a folder", "not text", "too large", "bad data" or "failed".
 */
interface FmxFiles {
    list(path: string): Promise<FmxFolderEntry[]>;
    readText(path: string): Promise<string>;
    readBytes(path: string): Promise<Uint8Array>;
    writeText(path: string, text: string, options?: { append?: boolean }): Promise<void>;
    writeBytes(path: string, bytes: ArrayLike<number>, options?: { append?: boolean }): Promise<void>;
    makeFolder(path: string): Promise<void>;
    remove(path: string): Promise<void>;
    copyToStorage(path: string, storageName: string): Promise<void>;
    copyFromStorage(storageName: string, path: string): Promise<void>;
}

/** The file calls of a bridge, fmx when none is given. */
declare function fmxFiles(bridge?: Fmx): FmxFiles;

interface Window {
    fmxFiles: typeof fmxFiles;
}
